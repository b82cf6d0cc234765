package plumark;

import com.itextpdf.text.Rectangle;
import com.itextpdf.text.pdf.PdfReader;
import com.itextpdf.text.pdf.PdfSignatureAppearance;
import com.itextpdf.text.pdf.PdfStamper;
import com.itextpdf.text.pdf.security.BouncyCastleDigest;
import com.itextpdf.text.pdf.security.MakeSignature;
import com.itextpdf.text.pdf.security.PrivateKeySignature;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.cert.jcajce.JcaCertStore;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedDataGenerator;
import org.bouncycastle.cms.jcajce.JcaSignerInfoGeneratorBuilder;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.operator.ContentSigner;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;

/**
 * Answers as honest signers write them, made at test time: sources of each kind (a classic cross-
 * reference table, object and cross-reference streams, linearized, PDF 1.4 and 2.0, already
 * signed), each signed by PDFBox and by iText 5 appending, and by iText 5 writing anew; and
 * PDFBox's signature followed by two more updates (validation data).
 */
final class SignedSamples {
    /** A signed answer and the bytes that were sent for it. */
    static final class Answer {
        final String name;
        final byte[] sent, signed;

        Answer(String name, byte[] sent, byte[] signed) {
            this.name = name;
            this.sent = sent;
            this.signed = signed;
        }
    }

    private final PrivateKey key;
    private final X509Certificate cert;

    SignedSamples() throws Exception {
        if (Security.getProvider("BC") == null)
            Security.addProvider(new BouncyCastleProvider());
        KeyPairGenerator gen = KeyPairGenerator.getInstance("RSA");
        gen.initialize(2048);
        KeyPair pair = gen.generateKeyPair();
        key = pair.getPrivate();
        X500Name name = new X500Name("CN=Firmante Honesto");
        Date now = new Date();
        ContentSigner signer = new JcaContentSignerBuilder("SHA256withRSA").build(key);
        cert = new JcaX509CertificateConverter().getCertificate(new JcaX509v3CertificateBuilder(name,
                BigInteger.ONE, new Date(now.getTime() - 3600_000L), new Date(now.getTime() + 86_400_000L), name,
                pair.getPublic()).build(signer));
    }

    /** Every source signed every way that keeps it. */
    List<Answer> all() throws Exception {
        Map<String, byte[]> sources = new LinkedHashMap<>();
        byte[] classic = pages(3, 1.4f);
        sources.put("classic 1.4", classic);
        sources.put("2.0", pages(2, 2.0f));
        sources.put("object streams", fullyCompressed(classic));
        byte[] linearized = qpdf(classic, "--linearize");
        if (linearized != null)
            sources.put("linearized", linearized);
        byte[] hybrid = qpdf(classic, "--object-streams=generate");
        if (hybrid != null)
            sources.put("object streams (qpdf)", hybrid);
        sources.put("signed", pdfbox(classic));
        List<Answer> answers = new ArrayList<>();
        for (Map.Entry<String, byte[]> s : sources.entrySet()) {
            answers.add(new Answer(s.getKey() + ", PDFBox appending", s.getValue(), pdfbox(s.getValue())));
            answers.add(new Answer(s.getKey() + ", iText appending", s.getValue(), itext(s.getValue(), true)));
            answers.add(new Answer(s.getKey() + ", iText written anew", s.getValue(), itext(s.getValue(), false)));
            // Validation data added after the signature, as a service signing for the long term does.
            answers.add(new Answer(s.getKey() + ", PDFBox appending, then two more updates", s.getValue(),
                    laterUpdate(laterUpdate(pdfbox(s.getValue())))));
        }
        return answers;
    }

    /** Pages of text in one font, saved whole by PDFBox. */
    static byte[] pages(int count, float version) throws IOException {
        try (PDDocument doc = new PDDocument()) {
            doc.setVersion(version);
            for (int i = 0; i < count; i++) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.beginText();
                    cs.setFont(PDType1Font.HELVETICA, 18);
                    cs.newLineAtOffset(72, 720);
                    cs.showText("Pay 100 EUR, page " + (i + 1));
                    cs.endText();
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    /** The document written anew by iText with object streams and a cross-reference stream. */
    private static byte[] fullyCompressed(byte[] pdf) throws Exception {
        PdfReader reader = new PdfReader(pdf);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PdfStamper stamper = new PdfStamper(reader, out, '5');
        stamper.setFullCompression();
        stamper.close();
        reader.close();
        return out.toByteArray();
    }

    /** qpdf's rewrite of the document, or null without qpdf. */
    private static byte[] qpdf(byte[] pdf, String how) throws Exception {
        Path dir = Files.createTempDirectory("qpdf");
        try {
            Path in = dir.resolve("in.pdf"), out = dir.resolve("out.pdf");
            Files.write(in, pdf);
            Process p;
            try {
                p = new ProcessBuilder("qpdf", how, in.toString(), out.toString()).redirectErrorStream(true).start();
            } catch (IOException e) {
                return null;
            }
            p.getInputStream().readAllBytes();
            if (!p.waitFor(60, TimeUnit.SECONDS) || p.exitValue() != 0)
                throw new IOException("qpdf " + how + " failed");
            return Files.readAllBytes(out);
        } finally {
            for (var f : dir.toFile().listFiles())
                f.delete();
            dir.toFile().delete();
        }
    }

    /** Signed invisibly as PDFBox appends a signature. */
    byte[] pdfbox(byte[] pdf) throws Exception {
        try (PDDocument doc = PDDocument.load(pdf); SignatureOptions options = new SignatureOptions()) {
            PDSignature signature = new PDSignature();
            signature.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            signature.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
            signature.setSignDate(Calendar.getInstance());
            options.setPreferredSignatureSize(16384);
            doc.addSignature(signature, content -> {
                try {
                    CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
                    gen.addSignerInfoGenerator(new JcaSignerInfoGeneratorBuilder(
                            new JcaDigestCalculatorProviderBuilder().build())
                                                       .build(new JcaContentSignerBuilder("SHA256withRSA").build(key), cert));
                    gen.addCertificates(new JcaCertStore(List.of(cert)));
                    return gen.generate(new CMSProcessableByteArray(content.readAllBytes()), false).getEncoded();
                } catch (Exception e) {
                    throw new IOException(e);
                }
            }, options);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.saveIncremental(out);
            return out.toByteArray();
        }
    }

    /** An update after the signature that adds to the catalog's /DSS, as PDFBox appends it. */
    private static byte[] laterUpdate(byte[] pdf) throws IOException {
        try (PDDocument doc = PDDocument.load(pdf)) {
            COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
            COSDictionary dss = catalog.getCOSDictionary(COSName.getPDFName("DSS"));
            if (dss == null) {
                dss = new COSDictionary();
                catalog.setItem(COSName.getPDFName("DSS"), dss);
            }
            dss.setItem(COSName.getPDFName("Certs" + dss.size()), new COSArray());
            dss.setNeedToBeUpdated(true);
            catalog.setNeedToBeUpdated(true);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.saveIncremental(out);
            return out.toByteArray();
        }
    }

    /** Signed invisibly by iText 5: appended, or the whole document written anew. */
    byte[] itext(byte[] pdf, boolean append) throws Exception {
        PdfReader reader = new PdfReader(pdf);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        PdfStamper stamper = PdfStamper.createSignature(reader, out, '\0', null, append);
        PdfSignatureAppearance appearance = stamper.getSignatureAppearance();
        appearance.setVisibleSignature(new Rectangle(0, 0, 0, 0), 1, null);
        MakeSignature.signDetached(appearance, new BouncyCastleDigest(), new PrivateKeySignature(key, "SHA-256", "BC"),
                new Certificate[] { cert }, null, null, null, 0, MakeSignature.CryptoStandard.CMS);
        reader.close();
        return out.toByteArray();
    }
}
