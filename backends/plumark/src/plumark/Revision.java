package plumark;

import backendkit.SignException;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.TreeSet;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageTree;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;

/**
 * A signed revision set against the document that was sent: the same pages (their number, boxes,
 * rotation and decoded content), the same form fields and annotations, but for the new
 * signature's field and its one widget.
 */
final class Revision {
    private static final int MAX_FIELD_DEPTH = 64;

    private Revision() {
    }

    /** Returns the page (from 1) whose annotations hold the new signature's widget, 0 if none. */
    static int compare(PDDocument sent, PDDocument signed, PDSignature signature) throws IOException, SignException {
        PDPageTree before = sent.getPages(), after = signed.getPages();
        if (before.getCount() != after.getCount())
            throw otherDocument();
        PDSignatureField field = fieldOf(signed, signature);
        List<PDAnnotationWidget> widgets = field == null ? List.of() : field.getWidgets();
        if (widgets.size() != 1)
            throw changedBeyondSignature();
        // The service may fill an empty signature field the document had, or add one of its own.
        String name = field.getFullyQualifiedName();
        if (!fieldNames(sent, name).equals(fieldNames(signed, name)))
            throw changedBeyondSignature();
        COSDictionary widget = widgets.get(0).getCOSObject();
        int widgetPage = 0;
        for (int i = 0; i < before.getCount(); i++) {
            PDPage a = before.get(i), b = after.get(i);
            if (!sameBox(a.getMediaBox(), b.getMediaBox()) || !sameBox(a.getCropBox(), b.getCropBox())
                    || rotation(a) != rotation(b) || !Arrays.equals(content(a), content(b)))
                throw otherDocument();
            List<String> added = new ArrayList<>();
            if (!annotations(a, null, name, added).equals(annotations(b, widget, name, added)))
                throw changedBeyondSignature();
            if (!added.isEmpty()) {
                if (widgetPage != 0)
                    throw changedBeyondSignature();
                widgetPage = i + 1;
            }
        }
        return widgetPage;
    }

    private static SignException otherDocument() {
        return new SignException(
                "El documento que devolvió el servicio de firma no es el que se envió: sus páginas son otras.");
    }

    private static SignException changedBeyondSignature() {
        return new SignException("El servicio de firma cambió el documento más allá de agregarle la firma.");
    }

    private static PDSignatureField fieldOf(PDDocument doc, PDSignature signature) {
        PDAcroForm form = doc.getDocumentCatalog().getAcroForm();
        if (form == null)
            return null;
        for (PDField f : form.getFieldTree())
            if (f instanceof PDSignatureField && f.getCOSObject().getDictionaryObject(COSName.V) == signature.getCOSObject())
                return (PDSignatureField) f;
        return null;
    }

    private static Set<String> fieldNames(PDDocument doc, String except) {
        Set<String> names = new TreeSet<>();
        PDAcroForm form = doc.getDocumentCatalog().getAcroForm();
        if (form != null)
            for (PDField f : form.getFieldTree())
                names.add(f.getFullyQualifiedName());
        names.remove(except);
        return names;
    }

    /**
     * What the page's annotations are, each by kind and place, sorted; the widget given (noted in
     * added when the page holds it) and the widgets of the signature's field are left out.
     */
    private static List<String> annotations(PDPage page, COSDictionary widget, String fieldName, List<String> added) {
        List<String> keys = new ArrayList<>();
        COSBase annots = page.getCOSObject().getDictionaryObject(COSName.ANNOTS);
        if (!(annots instanceof COSArray))
            return keys;
        for (COSBase entry : (COSArray) annots) {
            COSBase item = entry instanceof COSObject ? ((COSObject) entry).getObject() : entry;
            if (item == widget) {
                added.add("widget");
                continue;
            }
            if (!(item instanceof COSDictionary)) {
                keys.add("?");
                continue;
            }
            COSDictionary annot = (COSDictionary) item;
            if (COSName.WIDGET.equals(annot.getCOSName(COSName.SUBTYPE)) && fieldName.equals(fieldName(annot)))
                continue;
            COSArray rect = annot.getCOSArray(COSName.RECT);
            keys.add(annot.getNameAsString(COSName.SUBTYPE) + " "
                    + (rect == null ? "-" : box(new PDRectangle(rect))));
        }
        Collections.sort(keys);
        return keys;
    }

    /** The field name of a widget: its /T and its parents', joined by ".". */
    private static String fieldName(COSDictionary node) {
        String name = null;
        for (int depth = 0; node != null && depth < MAX_FIELD_DEPTH; depth++) {
            String part = node.getString(COSName.T);
            if (part != null)
                name = name == null ? part : part + "." + name;
            node = node.getCOSDictionary(COSName.PARENT);
        }
        return name;
    }

    private static boolean sameBox(PDRectangle a, PDRectangle b) {
        return box(a).equals(box(b));
    }

    private static String box(PDRectangle r) {
        return String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f", r.getLowerLeftX(), r.getLowerLeftY(),
                r.getUpperRightX(), r.getUpperRightY());
    }

    private static int rotation(PDPage page) {
        return Math.floorMod(page.getRotation(), 360);
    }

    private static byte[] content(PDPage page) throws IOException {
        try (InputStream in = page.getContents()) {
            return in.readAllBytes();
        }
    }
}
