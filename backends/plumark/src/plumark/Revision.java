package plumark;

import backendkit.SignException;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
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
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;

/**
 * A signed revision set against the document that was sent: the same pages (their number, boxes,
 * rotation and decoded content), the same form fields and annotations, but for the new
 * signature's field and its one widget. Read from the objects themselves: it runs once, on a
 * runtime that has not warmed up.
 */
final class Revision {
    private static final int MAX_DEPTH = 64;

    private Revision() {
    }

    /** Returns the page (from 1) whose annotations hold the new signature's widget, 0 if none. */
    static int compare(PDDocument sent, PDDocument signed, PDSignature signature) throws IOException, SignException {
        PDPageTree before = sent.getPages(), after = signed.getPages();
        if (before.getCount() != after.getCount())
            throw otherDocument();
        Fields was = new Fields(sent, null), is = new Fields(signed, signature.getCOSObject());
        // The service may fill an empty signature field the document had, or add one of its own.
        if (is.signatureField == null || is.signatureWidgets.size() != 1)
            throw changedBeyondSignature();
        was.names.remove(is.signatureName);
        is.names.remove(is.signatureName);
        if (!was.names.equals(is.names))
            throw changedBeyondSignature();
        COSDictionary widget = is.signatureWidgets.get(0);
        int widgetPage = 0;
        for (int i = 0; i < before.getCount(); i++) {
            PDPage a = before.get(i), b = after.get(i);
            if (!box(a.getMediaBox()).equals(box(b.getMediaBox())) || !box(a.getCropBox()).equals(box(b.getCropBox()))
                    || rotation(a) != rotation(b) || !Arrays.equals(content(a), content(b)))
                throw otherDocument();
            List<String> added = new ArrayList<>();
            if (!annotations(a, was, is.signatureName, null, added).equals(annotations(b, is, is.signatureName, widget, added)))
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

    /** The form's fields by full name, each widget with its field's name, and the signature's field. */
    private static final class Fields {
        final Set<String> names = new TreeSet<>();
        final Map<COSDictionary, String> widgetField = new IdentityHashMap<>();
        COSDictionary signatureField;
        String signatureName;
        final List<COSDictionary> signatureWidgets = new ArrayList<>();
        private final COSDictionary signature;
        private final Set<COSDictionary> seen = Collections.newSetFromMap(new IdentityHashMap<>());

        Fields(PDDocument doc, COSDictionary signature) {
            this.signature = signature;
            COSBase form = doc.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.ACRO_FORM);
            if (form instanceof COSDictionary)
                walk(((COSDictionary) form).getDictionaryObject(COSName.FIELDS), null, 0, null);
        }

        /** kids: a /Fields or /Kids array; field: the field they belong to, null at the top. */
        private void walk(COSBase kids, String parentName, int depth, COSDictionary field) {
            if (!(kids instanceof COSArray) || depth > MAX_DEPTH) // a loop or a tree too deep to be a form
                return;
            for (COSBase entry : (COSArray) kids) {
                COSBase item = resolve(entry);
                if (!(item instanceof COSDictionary))
                    continue;
                COSDictionary node = (COSDictionary) item;
                if (!seen.add(node))
                    continue;
                String part = node.getString(COSName.T);
                if (part != null || field == null) {
                    // A field of its own (a widget without a name belongs to its parent).
                    String name = part == null ? parentName : parentName == null ? part : parentName + "." + part;
                    names.add(String.valueOf(name));
                    if (signature != null && node.getDictionaryObject(COSName.V) == signature) {
                        signatureField = node;
                        signatureName = String.valueOf(name);
                    }
                    if (COSName.WIDGET.equals(node.getCOSName(COSName.SUBTYPE)))
                        widget(node, name, node);
                    walk(node.getDictionaryObject(COSName.KIDS), name, depth + 1, node);
                } else if (COSName.WIDGET.equals(node.getCOSName(COSName.SUBTYPE))) {
                    widget(node, parentName, field);
                }
            }
        }

        private void widget(COSDictionary widget, String name, COSDictionary field) {
            widgetField.put(widget, String.valueOf(name));
            if (field == signatureField && field != null)
                signatureWidgets.add(widget);
        }
    }

    /**
     * What the page's annotations are, each by kind and place, sorted; the widget given (noted in
     * added when the page holds it) and the widgets of the signature's field are left out.
     */
    private static List<String> annotations(PDPage page, Fields fields, String signatureName, COSDictionary widget,
            List<String> added) {
        List<String> keys = new ArrayList<>();
        COSBase annots = page.getCOSObject().getDictionaryObject(COSName.ANNOTS);
        if (!(annots instanceof COSArray))
            return keys;
        for (COSBase entry : (COSArray) annots) {
            COSBase item = resolve(entry);
            if (item == widget) {
                added.add("widget");
                continue;
            }
            if (!(item instanceof COSDictionary)) {
                keys.add("?");
                continue;
            }
            COSDictionary annot = (COSDictionary) item;
            if (signatureName != null && signatureName.equals(fields.widgetField.get(annot)))
                continue;
            COSArray rect = annot.getCOSArray(COSName.RECT);
            keys.add(annot.getNameAsString(COSName.SUBTYPE) + " " + (rect == null ? "-" : box(new PDRectangle(rect))));
        }
        Collections.sort(keys);
        return keys;
    }

    private static COSBase resolve(COSBase entry) {
        return entry instanceof COSObject ? ((COSObject) entry).getObject() : entry;
    }

    /** In hundredths of a point: a file written anew may spell a number otherwise. */
    private static String box(PDRectangle r) {
        return Math.round(r.getLowerLeftX() * 100.0) + " " + Math.round(r.getLowerLeftY() * 100.0) + " "
                + Math.round(r.getUpperRightX() * 100.0) + " " + Math.round(r.getUpperRightY() * 100.0);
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
