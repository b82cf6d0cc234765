import com.itextpdf.text.Image;
import com.itextpdf.text.Rectangle;
import com.itextpdf.text.pdf.PdfReader;
import com.itextpdf.text.pdf.PdfSignatureAppearance;
import com.itextpdf.text.pdf.PdfStamper;
import com.itextpdf.text.pdf.security.BouncyCastleDigest;
import com.itextpdf.text.pdf.security.MakeSignature;
import com.itextpdf.text.pdf.security.PrivateKeySignature;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.cert.Certificate;
import java.util.HexFormat;
import java.util.List;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureInterface;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;

/**
 * Answers of honest signers unlike the service's own PDFBox recipe, and what they add (modes as
 * the last part of the service's path):
 *
 *   /firma/itext       iText 5, appended to the document    /firma/itextnew   iText 5, written anew
 *   /firma/pss         signed with RSASSA-PSS                /firma/formtype   the form named /Type /AcroForm
 *   /firma/docmdp2     certified, further signatures allowed /firma/ownfont    the signature's font put in
 *                                                                              the form's default resources
 *   /firma/blt         PAdES B-LT: then an update adding the certificates as validation data (/DSS)
 */
final class HonestAnswers {
    private HonestAnswers() {
    }

    static final COSName SIGNATURE_FONT = COSName.getPDFName("SigF");

    /** Signed by iText 5 with its own appearance; layoutRect null: invisible on page 1. */
    static byte[] itext(byte[] pdf, PrivateKey key, List<Certificate> chain, PDRectangle rect, int page,
            byte[] picture, boolean append) throws Exception {
        PdfReader reader = new PdfReader(pdf);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PdfStamper stamper = PdfStamper.createSignature(reader, out, '\0', null, append);
        PdfSignatureAppearance appearance = stamper.getSignatureAppearance();
        if (rect == null) {
            appearance.setVisibleSignature(new Rectangle(0, 0, 0, 0), 1, "Signature1");
        } else {
            appearance.setVisibleSignature(new Rectangle(rect.getLowerLeftX(), rect.getLowerLeftY(),
                                                   rect.getUpperRightX(), rect.getUpperRightY()),
                    page, "Signature1");
            appearance.setSignatureGraphic(Image.getInstance(picture));
            appearance.setRenderingMode(PdfSignatureAppearance.RenderingMode.GRAPHIC);
        }
        MakeSignature.signDetached(appearance, new BouncyCastleDigest(),
                new PrivateKeySignature(key, "SHA-256", null), chain.toArray(new Certificate[0]), null, null, null, 0,
                MakeSignature.CryptoStandard.CMS);
        return out.toByteArray();
    }

    /** What the mode adds in the update that signs. */
    static void inUpdate(PDDocument doc, PDAnnotationWidget widget, PDSignature signature, String mode)
            throws IOException {
        COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
        switch (mode) {
        case "formtype":
            doc.getDocumentCatalog().getAcroForm(null).getCOSObject().setItem(COSName.TYPE, COSName.ACRO_FORM);
            break;
        case "docmdp2":
            certify(catalog, signature, 2, COSName.DOCMDP);
            break;
        case "ownfont": {
            PDAcroForm form = doc.getDocumentCatalog().getAcroForm(null);
            PDResources resources = form.getDefaultResources();
            if (resources == null) {
                resources = new PDResources();
                form.setDefaultResources(resources);
            }
            resources.put(SIGNATURE_FONT, PDType1Font.HELVETICA_BOLD);
            PDAppearanceStream own = widget.getNormalAppearanceStream();
            if (own != null)
                own.getResources().put(SIGNATURE_FONT, PDType1Font.HELVETICA_BOLD);
            break;
        }
        default:
            return;
        }
        HostileAnswers.markAll(catalog);
    }

    /** A certification by the signature: /P p, listed in /Perms under kind; spelt with no optional entry. */
    static void certify(COSDictionary catalog, PDSignature signature, int p, COSName kind) {
        COSDictionary params = new COSDictionary(), reference = new COSDictionary();
        params.setInt(COSName.P, p);
        reference.setItem(COSName.getPDFName("TransformMethod"), COSName.DOCMDP);
        reference.setItem(COSName.getPDFName("TransformParams"), params);
        COSArray references = new COSArray();
        references.add(reference);
        signature.getCOSObject().setItem(COSName.getPDFName("Reference"), references);
        COSDictionary perms = new COSDictionary();
        perms.setItem(kind, signature);
        catalog.setItem(COSName.PERMS, perms);
    }

    /**
     * The signed document with an update that adds the certificates as validation data (/DSS,
     * with the signature's /VRI entry) and the extension that names it; change: what else the same
     * update may do to the document.
     */
    static byte[] withValidationData(byte[] signed, List<Certificate> chain, Change change) throws Exception {
        try (PDDocument doc = PDDocument.load(signed)) {
            COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
            COSArray certs = new COSArray();
            for (Certificate c : chain) {
                COSStream stream = doc.getDocument().createCOSStream();
                try (OutputStream out = stream.createOutputStream(COSName.FLATE_DECODE)) {
                    out.write(c.getEncoded());
                }
                stream.setNeedToBeUpdated(true);
                certs.add(stream);
            }
            List<PDSignature> signatures = doc.getSignatureDictionaries();
            byte[] contents = signatures.get(signatures.size() - 1).getContents(signed);
            COSDictionary one = new COSDictionary();
            one.setItem(COSName.getPDFName("Cert"), certs);
            COSDictionary vri = new COSDictionary();
            vri.setItem(COSName.getPDFName(
                                HexFormat.of().withUpperCase().formatHex(MessageDigest.getInstance("SHA-1").digest(contents))),
                    one);
            COSDictionary dss = new COSDictionary();
            dss.setItem(COSName.getPDFName("Certs"), certs);
            dss.setItem(COSName.getPDFName("VRI"), vri);
            catalog.setItem(COSName.getPDFName("DSS"), dss);
            COSDictionary esic = new COSDictionary();
            esic.setName(COSName.getPDFName("BaseVersion"), "1.7");
            esic.setInt(COSName.getPDFName("ExtensionLevel"), 2);
            COSDictionary extensions = new COSDictionary();
            extensions.setItem(COSName.getPDFName("ESIC"), esic);
            catalog.setItem(COSName.getPDFName("Extensions"), extensions);
            catalog.setNeedToBeUpdated(true);
            change.apply(doc);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.saveIncremental(out);
            byte[] update = out.toByteArray();
            return update;
        }
    }

    /** What an update of validation data may do besides. */
    interface Change {
        void apply(PDDocument doc) throws Exception;
    }

    /** A document timestamp in one more update, as PAdES B-LTA adds it. */
    static byte[] withDocumentTimestamp(byte[] pdf, SignatureInterface stamper) throws IOException {
        try (PDDocument doc = PDDocument.load(pdf)) {
            PDSignature stamp = new PDSignature();
            stamp.setType(COSName.DOC_TIME_STAMP);
            stamp.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            stamp.setSubFilter(COSName.getPDFName("ETSI.RFC3161"));
            doc.addSignature(stamp, stamper);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.saveIncremental(out);
            return out.toByteArray();
        }
    }
}
