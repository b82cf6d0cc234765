import java.io.File;
import java.io.IOException;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationRubberStamp;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import org.apache.pdfbox.util.Matrix;

/**
 * A one-page payment order with the parts a signing service could alter: text in a font, a form
 * object the page draws ("APPROVED"), a stamp ("CHECKED") and a text field amount = 100. With
 * "drawn", a form whose fields the viewer draws (/NeedAppearances) and that has no default
 * appearance: amount names /Helv in its own, a second field payee = "Alice" has none; with
 * "drawn-bare", no default resources either.
 *
 * java -cp signingservice.jar SpecimenPdf OUT.pdf [drawn | drawn-bare]
 */
public final class SpecimenPdf {
    private SpecimenPdf() {
    }

    public static void main(String[] args) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            PDResources fonts = new PDResources();
            fonts.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);

            PDAppearanceStream approved = new PDAppearanceStream(doc); // a form object like any other
            approved.setBBox(new PDRectangle(200, 40));
            approved.setResources(fonts);
            try (PDPageContentStream cs = new PDPageContentStream(doc, approved)) {
                text(cs, "APPROVED", 5, 12);
            }
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                text(cs, "Pay 100 EUR", 72, 720);
                cs.saveGraphicsState();
                cs.transform(Matrix.getTranslateInstance(72, 640));
                cs.drawForm(approved);
                cs.restoreGraphicsState();
            }

            PDAnnotationRubberStamp stamp = new PDAnnotationRubberStamp();
            stamp.setRectangle(new PDRectangle(320, 700, 150, 40));
            stamp.setPrinted(true);
            stamp.setAppearance(appearance(doc, fonts, "CHECKED", 150, 40));
            page.getAnnotations().add(stamp);

            PDAcroForm form = new PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(form);
            form.setDefaultResources(fonts);
            form.setDefaultAppearance("/Helv 0 Tf 0 g");
            PDTextField amount = textField(form, page, "amount", 560);
            amount.setDefaultAppearance("/Helv 12 Tf 0 g");
            amount.setValue("100");
            if (args.length > 1 && args[1].startsWith("drawn")) {
                textField(form, page, "payee", 520).getCOSObject().setString(COSName.V, "Alice");
                if (args[1].equals("drawn-bare"))
                    form.getCOSObject().removeItem(COSName.DR);
                form.getCOSObject().removeItem(COSName.DA);
                form.setNeedAppearances(true);
            }
            doc.save(new File(args[0]));
        }
    }

    /** A text field of one widget at (72, y), 150 x 20. */
    private static PDTextField textField(PDAcroForm form, PDPage page, String name, float y) throws IOException {
        PDTextField field = new PDTextField(form);
        field.setPartialName(name);
        form.getFields().add(field);
        PDAnnotationWidget widget = field.getWidgets().get(0);
        widget.setRectangle(new PDRectangle(72, y, 150, 20));
        widget.setPage(page);
        widget.setPrinted(true);
        page.getAnnotations().add(widget);
        return field;
    }

    static PDAppearanceDictionary appearance(PDDocument doc, PDResources fonts, String word, float w, float h)
            throws Exception {
        PDAppearanceStream stream = new PDAppearanceStream(doc);
        stream.setBBox(new PDRectangle(w, h));
        stream.setResources(fonts);
        try (PDPageContentStream cs = new PDPageContentStream(doc, stream)) {
            text(cs, word, 5, 12);
        }
        PDAppearanceDictionary appearance = new PDAppearanceDictionary();
        appearance.setNormalAppearance(stream);
        return appearance;
    }

    static void text(PDPageContentStream cs, String text, float x, float y) throws Exception {
        cs.beginText();
        cs.setFont(PDType1Font.HELVETICA, 18);
        cs.newLineAtOffset(x, y);
        cs.showText(text);
        cs.endText();
    }
}
