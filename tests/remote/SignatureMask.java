import java.io.File;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;

/**
 * The signed document with each signature widget drawn as a magenta block over its rectangle:
 * rendered by the same reader as the document, it shows where that reader puts the rectangle
 * (crop box and page rotation included).
 *
 * java -cp signingservice.jar SignatureMask IN.pdf OUT.pdf
 */
public final class SignatureMask {
    private SignatureMask() {
    }

    public static void main(String[] args) throws Exception {
        try (PDDocument doc = PDDocument.load(new File(args[0]))) {
            for (PDPage page : doc.getPages())
                for (PDAnnotation a : page.getAnnotations()) {
                    PDRectangle rect = a.getRectangle();
                    if (!(a instanceof PDAnnotationWidget) || rect == null || rect.getWidth() == 0
                            || !COSName.SIG.equals(a.getCOSObject().getDictionaryObject(COSName.FT)))
                        continue;
                    PDAppearanceStream block = new PDAppearanceStream(doc);
                    block.setResources(new PDResources());
                    block.setBBox(new PDRectangle(rect.getWidth(), rect.getHeight()));
                    try (PDPageContentStream cs = new PDPageContentStream(doc, block)) {
                        cs.setNonStrokingColor(1f, 0f, 1f);
                        cs.addRect(0, 0, rect.getWidth(), rect.getHeight());
                        cs.fill();
                    }
                    PDAppearanceDictionary appearance = new PDAppearanceDictionary();
                    appearance.setNormalAppearance(block);
                    a.setAppearance(appearance);
                    a.getCOSObject().setInt(COSName.F, 4);
                }
            doc.save(new File(args[1]));
        }
    }
}
