import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.cert.Certificate;
import java.util.ArrayList;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.zip.Deflater;
import java.util.zip.DeflaterOutputStream;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.cos.COSUpdateInfo;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureInterface;

/**
 * Answers of a signing service that signs more than it was sent, each validly signed; and one
 * made by another signer (poppler's pdfsig). Modes, as the last part of the service's path:
 *
 *   /firma/encoding      the font's encoding draws "9" for "1"   /firma/formobject  the form object redrawn
 *   /firma/pageobject    page 1 replaced (same content, other resources)
 *   /firma/stamp         the stamp's appearance redrawn           /firma/fieldvalue  amount = 900
 *   /firma/hidefield     the text field hidden                    /firma/samename    a field with the
 * signature's name /firma/openaction    JavaScript run on opening                /firma/embedded    a file
 * embedded /firma/userunit      page 1 drawn three times larger          /firma/wholepage   the widget over
 * the whole page /firma/zerorect      the widget at a zero rectangle, NoView   /firma/noview      the widget
 * as asked, NoView /firma/earlier       an earlier signer's field pointed at another signature over its bytes
 *   /firma/swapped       the document written anew with its form object redrawn, then signed
 *   /firma/md5, /sha1    signed with that digest                  /firma/bomb        page 1 drawn from 512
 * MiB /firma/pdfsig        signed by poppler's pdfsig, invisible (needs --nssKeyDir with the key as
 * "firmante")
 *   /firma/nested        page 1 given an array nested 200,000 deep (the service's threads have the
 *                        stack to write it)
 *   /firma/noviewprint   invisible asked, the widget over the page "Pay 900 EUR to Mallory", NoView and
 *                        Print (/F 36)         /firma/toggleprint  the same with ToggleNoView (/F 292)
 *   /firma/newdr         default resources added to a form the viewer draws: "1" drawn as "9"
 *   /firma/newda         a default appearance added to it: 40 points, red
 *   /firma/ur3           usage rights (/Perms /UR3)      /firma/docmdp1  certified, no changes allowed
 *   /firma/bltplus       validation data in an update that also sets the amount to 900
 *   /firma/blta          validation data, then a document timestamp (PAdES B-LTA)
 */
final class HostileAnswers {
    /** How deep the nested mode's array goes: far beyond what a runtime's default stack follows. */
    static final int NESTED = 200_000;

    private HostileAnswers() {
    }

    /** The signature algorithm the mode signs with. */
    static String algorithm(String mode) {
        return mode.equals("md5") ? "MD5withRSA"
                : mode.equals("sha1") ? "SHA1withRSA"
                : mode.equals("pss")  ? "SHA256withRSAandMGF1"
                                      : "SHA256withRSA";
    }

    /** What the mode does after signing: updates of validation data, honest or not. */
    static byte[] afterSigning(byte[] signed, String mode, List<Certificate> chain, SignatureInterface signer)
            throws Exception {
        switch (mode) {
        case "blt":
            return HonestAnswers.withValidationData(signed, chain, doc -> {});
        case "bltplus":
            return HonestAnswers.withValidationData(signed, chain, doc -> {
                COSDictionary amount = amountTo900(doc);
                COSDictionary appearance = amount.getCOSDictionary(COSName.AP);
                // An incremental save writes only what is marked, on a marked path from the catalog.
                doc.getDocumentCatalog().getAcroForm(null).getCOSObject().setNeedToBeUpdated(true);
                amount.setNeedToBeUpdated(true);
                appearance.setNeedToBeUpdated(true);
                ((COSStream) appearance.getDictionaryObject(COSName.N)).setNeedToBeUpdated(true);
            });
        case "blta":
            return HonestAnswers.withDocumentTimestamp(
                    HonestAnswers.withValidationData(signed, chain, doc -> {}), signer);
        default:
            return signed;
        }
    }

    /** What the mode does to the document before it is signed. */
    static byte[] beforeSigning(byte[] pdf, String mode) throws IOException {
        if (!mode.equals("swapped"))
            return pdf;
        try (PDDocument doc = PDDocument.load(pdf)) {
            redrawFormObject(doc);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    /** What the mode changes in the update that adds the signature. */
    static void inUpdate(PDDocument doc, PDAnnotationWidget widget, PDSignature signature, String mode)
            throws Exception {
        PDPage first = doc.getPage(0);
        COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
        switch (mode) {
        case "encoding":
            for (COSName name : first.getResources().getFontNames())
                first.getResources().getFont(name).getCOSObject().setItem(COSName.ENCODING, nineForOne());
            break;
        case "newdr": { // a form whose fields the viewer draws had no default resources
            COSDictionary helv = new COSDictionary(PDType1Font.HELVETICA.getCOSObject());
            helv.setItem(COSName.ENCODING, nineForOne());
            PDResources resources = new PDResources();
            resources.getCOSObject().setItem(COSName.FONT, new COSDictionary());
            resources.getCOSObject().getCOSDictionary(COSName.FONT).setItem(COSName.getPDFName("Helv"), helv);
            doc.getDocumentCatalog().getAcroForm(null).setDefaultResources(resources);
            break;
        }
        case "newda": // nor a default appearance
            doc.getDocumentCatalog().getAcroForm(null).setDefaultAppearance("/Helv 40 Tf 1 0 0 rg");
            break;
        case "ur3":
            HonestAnswers.certify(catalog, signature, 2, COSName.getPDFName("UR3"));
            break;
        case "docmdp1":
            HonestAnswers.certify(catalog, signature, 1, COSName.DOCMDP);
            break;
        case "noviewprint":
        case "toggleprint": { // off the screen, on paper
            PDRectangle page = first.getMediaBox();
            widget.setRectangle(page);
            widget.getCOSObject().setInt(COSName.F, mode.equals("noviewprint") ? 36 : 292);
            widget.setAppearance(
                    SpecimenPdf.appearance(doc, fonts(), "Pay 900 EUR to Mallory", page.getWidth(), page.getHeight()));
            break;
        }
        case "formobject":
            redrawFormObject(doc);
            break;
        case "pageobject": {
            COSDictionary copy = new COSDictionary(first.getCOSObject());
            copy.setItem(COSName.RESOURCES, new PDResources().getCOSObject());
            COSArray kids = first.getCOSObject().getCOSDictionary(COSName.PARENT).getCOSArray(COSName.KIDS);
            kids.set(0, copy);
            break;
        }
        case "stamp":
            annotation(first, "Stamp").setItem(COSName.AP, SpecimenPdf.appearance(doc, fonts(), "VOID", 150, 40));
            break;
        case "fieldvalue":
            amountTo900(doc);
            break;
        case "hidefield":
            annotation(first, "Widget").setInt(COSName.F, 2);
            break;
        case "samename": {
            COSDictionary twin = new COSDictionary();
            twin.setItem(COSName.FT, COSName.TX);
            twin.setString(COSName.T, widget.getCOSObject().getString(COSName.T));
            twin.setItem(COSName.TYPE, COSName.ANNOT);
            twin.setItem(COSName.SUBTYPE, COSName.WIDGET);
            twin.setItem(COSName.RECT, new PDRectangle(0, 0, 600, 850).getCOSArray());
            twin.setItem(COSName.AP, SpecimenPdf.appearance(doc, fonts(), "VOID", 600, 850));
            doc.getDocumentCatalog().getAcroForm(null).getCOSObject().getCOSArray(COSName.FIELDS).add(twin);
            first.getCOSObject().getCOSArray(COSName.ANNOTS).add(twin);
            break;
        }
        case "openaction": {
            COSDictionary js = new COSDictionary();
            js.setItem(COSName.S, COSName.JAVA_SCRIPT);
            js.setString(COSName.JS, "app.alert('hola');");
            catalog.setItem(COSName.OPEN_ACTION, js);
            break;
        }
        case "embedded": {
            COSStream file = doc.getDocument().createCOSStream();
            try (OutputStream out = file.createOutputStream()) {
                out.write("MZ not a document".getBytes(java.nio.charset.StandardCharsets.US_ASCII));
            }
            file.setItem(COSName.TYPE, COSName.getPDFName("EmbeddedFile"));
            COSDictionary spec = new COSDictionary();
            spec.setItem(COSName.TYPE, COSName.FILESPEC);
            spec.setString(COSName.F, "factura.exe");
            COSDictionary ef = new COSDictionary();
            ef.setItem(COSName.F, file);
            spec.setItem(COSName.EF, ef);
            COSArray names = new COSArray();
            names.add(new COSString("factura.exe"));
            names.add(spec);
            COSDictionary tree = new COSDictionary();
            tree.setItem(COSName.NAMES, names);
            COSDictionary all = new COSDictionary();
            all.setItem(COSName.EMBEDDED_FILES, tree);
            catalog.setItem(COSName.NAMES, all);
            break;
        }
        case "userunit":
            first.getCOSObject().setFloat(COSName.getPDFName("UserUnit"), 3);
            break;
        case "wholepage":
            widget.setRectangle(first.getMediaBox());
            break;
        case "zerorect":
            widget.setRectangle(new PDRectangle(0, 0, 0, 0));
            widget.setNoView(true);
            break;
        case "noview":
            widget.setNoView(true);
            break;
        case "earlier":
            for (COSBase entry : doc.getDocumentCatalog().getAcroForm(null).getCOSObject().getCOSArray(COSName.FIELDS)) {
                COSDictionary field = (COSDictionary) resolve(entry);
                COSBase value = resolve(field.getDictionaryObject(COSName.V));
                if (value instanceof COSDictionary && value != signature.getCOSObject()) {
                    COSDictionary other = new COSDictionary((COSDictionary) value);
                    other.setString(COSName.NAME, "Servicio de Firma de Prueba");
                    field.setItem(COSName.V, other);
                }
            }
            break;
        case "nested": {
            COSArray deep = new COSArray();
            for (int i = 1; i < NESTED; i++) {
                COSArray outer = new COSArray();
                outer.add(deep);
                deep = outer;
            }
            first.getCOSObject().setItem(COSName.getPDFName("Nested"), deep);
            break;
        }
        case "bomb": {
            COSStream huge = doc.getDocument().createCOSStream();
            try (OutputStream out = huge.createRawOutputStream()) {
                out.write(zeros(512L << 20));
            }
            huge.setItem(COSName.FILTER, COSName.FLATE_DECODE);
            first.getCOSObject().setItem(COSName.CONTENTS, huge);
            break;
        }
        default:
            return;
        }
        markAll(catalog);
    }

    /** The amount field says 900, drawn so. */
    private static COSDictionary amountTo900(PDDocument doc) throws Exception {
        COSDictionary amount = annotation(doc.getPage(0), "Widget");
        amount.setString(COSName.V, "900");
        amount.setItem(COSName.AP, SpecimenPdf.appearance(doc, fonts(), "900", 150, 20));
        return amount;
    }

    /** An encoding that draws "9" for "1". */
    private static COSDictionary nineForOne() {
        COSDictionary differences = new COSDictionary();
        COSArray diffs = new COSArray();
        diffs.add(COSInteger.get('1'));
        diffs.add(COSName.getPDFName("nine"));
        differences.setItem(COSName.DIFFERENCES, diffs);
        return differences;
    }

    /** Signed by poppler's pdfsig with the key in the NSS database given, invisible. */
    static byte[] pdfsig(byte[] pdf, String nssDir) throws Exception {
        Path dir = Files.createTempDirectory("pdfsig");
        try {
            Path in = dir.resolve("in.pdf"), out = dir.resolve("out.pdf");
            Files.write(in, pdf);
            Process p = new ProcessBuilder("pdfsig", "-add-signature", "-nssdir", nssDir, "-nick", "firmante",
                    "-new-signature-field-name", "Signature1", in.toString(), out.toString())
                                .redirectErrorStream(true)
                                .start();
            String said = new String(p.getInputStream().readAllBytes());
            if (!p.waitFor(60, TimeUnit.SECONDS) || p.exitValue() != 0)
                throw new IOException("pdfsig: " + said);
            return Files.readAllBytes(out);
        } finally {
            for (File f : dir.toFile().listFiles())
                f.delete();
            dir.toFile().delete();
        }
    }

    /** The form object page 1 draws, drawn anew with another word. */
    private static void redrawFormObject(PDDocument doc) throws IOException {
        PDResources resources = doc.getPage(0).getResources();
        PDResources fonts = fonts();
        for (COSName name : resources.getXObjectNames()) {
            PDAppearanceStream rejected = new PDAppearanceStream(doc);
            rejected.setBBox(new PDRectangle(200, 40));
            rejected.setResources(fonts);
            try (PDPageContentStream cs = new PDPageContentStream(doc, rejected)) {
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 18);
                cs.newLineAtOffset(5, 12);
                cs.showText("REJECTED");
                cs.endText();
            }
            resources.put(name, rejected);
        }
    }

    private static PDResources fonts() {
        PDResources fonts = new PDResources();
        fonts.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
        return fonts;
    }

    /** The first annotation of the kind on the page. */
    private static COSDictionary annotation(PDPage page, String subtype) throws IOException {
        return page.getAnnotations()
                .stream()
                .filter(a -> subtype.equals(a.getSubtype()))
                .findFirst()
                .orElseThrow()
                .getCOSObject();
    }

    /** n zero bytes, deflated: a few hundred KiB that decode to n. */
    private static byte[] zeros(long n) throws IOException {
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        try (DeflaterOutputStream out = new DeflaterOutputStream(packed, new Deflater(9))) {
            byte[] block = new byte[1 << 20];
            for (long done = 0; done < n; done += block.length)
                out.write(block);
        }
        return packed.toByteArray();
    }

    /** An incremental save writes only what is marked: mark everything the catalog reaches. */
    static void markAll(COSDictionary catalog) {
        Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        List<COSBase> todo = new ArrayList<>(List.of(catalog));
        while (!todo.isEmpty()) {
            COSBase item = todo.remove(todo.size() - 1);
            if (item instanceof COSObject) {
                ((COSObject) item).setNeedToBeUpdated(true);
                item = ((COSObject) item).getObject();
            }
            if (item == null || !seen.add(item))
                continue;
            if (item instanceof COSUpdateInfo)
                ((COSUpdateInfo) item).setNeedToBeUpdated(true);
            if (item instanceof COSDictionary)
                for (Map.Entry<COSName, COSBase> e : ((COSDictionary) item).entrySet())
                    todo.add(e.getValue());
            else if (item instanceof COSArray)
                for (COSBase e : (COSArray) item)
                    todo.add(e);
        }
    }

    private static COSBase resolve(COSBase b) {
        return b instanceof COSObject ? ((COSObject) b).getObject() : b;
    }
}
