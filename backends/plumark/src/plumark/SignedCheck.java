package plumark;

import backendkit.Certificates;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.io.IOException;
import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;
import java.util.Arrays;
import java.util.Collection;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.io.MemoryUsageSetting;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.bouncycastle.asn1.pkcs.RSASSAPSSparams;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cms.CMSException;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedData;
import org.bouncycastle.cms.SignerInformation;
import org.bouncycastle.cms.jcajce.JcaSimpleSignerInfoVerifierBuilder;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.operator.OperatorCreationException;

/**
 * The signed document is taken only when it is the document sent, signed: exactly one signature
 * more than was sent, whose byte range covers the whole file up to the end of its revision and
 * whose CMS signature, with a strong digest, matches those bytes, and nothing changed but what
 * that signature adds; after its revision, only updates that add validation data (PAdES B-LT). Who
 * signed is not checked against this machine's trust: the service's authority need not be known
 * here.
 */
final class SignedCheck {
    /** Room to decode the answer's streams in: far beyond what a page or a signature's picture needs. */
    private static final long DECODING_ROOM = 64L << 20;
    /** PDFBox's words when that room runs out. */
    private static final String SCRATCH_EXCEEDED = "Maximum allowed scratch file memory exceeded";
    /** Who signed, and the page (from 1) that holds the signature's widget; 0 when none does. */
    static final class Result {
        final String signer;
        final int page;

        Result(String signer, int page) {
            this.signer = signer;
            this.page = page;
        }
    }

    private SignedCheck() {
    }

    /** visiblePage: the page asked for a visible signature, 0 for an invisible one. */
    static Result verify(byte[] signed, Outgoing sent, int visiblePage) throws SignException {
        try {
            return check(signed, sent, visiblePage);
        } catch (OutOfMemoryError e) { // what the check held is free again
            throw tooLarge(e);
        }
    }

    private static Result check(byte[] signed, Outgoing sent, int visiblePage) throws SignException {
        // Before any lenient reader: what two readers could read apart is not compared at all.
        Structure structure;
        try {
            structure = Structure.read(signed, sent.pdf);
        } catch (RuntimeException e) {
            throw new SignException("El documento que devolvió el servicio de firma está dañado.", e);
        }
        PDDocument doc = load(signed, signed.length), revision = null;
        try {
            List<PDSignature> signatures = SourcePdf.signatures(doc);
            PDSignature newest = newest(signatures);
            if (newest != null && signatures.size() > sent.signatures && isDocumentTimestamp(newest))
                throw new SignException("El servicio de firma agregó un sello de tiempo al documento (PAdES B-LTA), "
                        + "que no se admite.");
            if (signatures.size() != sent.signatures + 1)
                throw new SignException("El documento que devolvió el servicio de firma no trae una firma nueva.");
            // The signature covers its own revision; after it may come only updates of validation data.
            int end = newest == null ? 0 : coveredEnd(newest.getByteRange());
            if (newest == null || end != signed.length && !structure.endsSection(end))
                throw new SignException("La firma que agregó el servicio de firma no cubre el documento completo.");
            String signer = checkCms(newest, signed);
            // Appended to the bytes sent, earlier signatures hold; a file written anew breaks them.
            boolean appended = end > sent.pdf.length
                    && Arrays.equals(signed, 0, sent.pdf.length, sent.pdf, 0, sent.pdf.length);
            if (!appended && sent.signatures > 0)
                throw new SignException("El servicio de firma reescribió el documento: las firmas que ya tenía "
                        + "dejarían de ser válidas.");
            if (end != signed.length) {
                revision = load(signed, end);
                newest = newest(SourcePdf.signatures(revision));
                laterUpdates(revision, doc);
            }
            return new Result(signer, sameDocument(sent, revision == null ? doc : revision, newest, visiblePage, structure));
        } finally {
            if (revision != null)
                SourcePdf.close(revision);
            SourcePdf.close(doc);
        }
    }

    /** The answer's first length bytes, read. */
    private static PDDocument load(byte[] signed, int length) throws SignException {
        try {
            byte[] bytes = length == signed.length ? signed : Arrays.copyOf(signed, length);
            // Decoding the answer's streams may take this much beside the file itself, no more.
            return PDDocument.load(
                    bytes, "", null, null, MemoryUsageSetting.setupMainMemoryOnly(2L * signed.length + DECODING_ROOM));
        } catch (IOException | RuntimeException e) {
            throw new SignException("El documento que devolvió el servicio de firma está dañado.", e);
        }
    }

    /** The signed revision against the document sent; returns the page of the new widget. */
    private static int sameDocument(Outgoing sent, PDDocument signed, PDSignature newest, int visiblePage,
            Structure structure) throws SignException {
        PDDocument was;
        try {
            was = PDDocument.load(sent.pdf);
        } catch (IOException | RuntimeException e) {
            // What was sent was checked before it left: a failure here is this machine's.
            throw new SignException("No se pudo volver a leer el documento enviado al servicio de firma.", e);
        }
        try {
            structure.keeps(was.getDocument().getXrefTable().keySet());
            return Revision.compare(was, signed, newest.getCOSObject(), visiblePage, sent.rect);
        } catch (IOException | RuntimeException e) {
            throw damagedOrLarge(e);
        } finally {
            SourcePdf.close(was);
        }
    }

    /** The whole answer against its signed revision: validation data added, nothing else. */
    private static void laterUpdates(PDDocument revision, PDDocument whole) throws SignException {
        try {
            Revision.compareLater(revision, whole);
        } catch (IOException | RuntimeException e) {
            throw damagedOrLarge(e);
        }
    }

    private static SignException damagedOrLarge(Exception e) {
        for (Throwable t = e; t != null; t = t.getCause())
            if (String.valueOf(t.getMessage()).contains(SCRATCH_EXCEEDED))
                return tooLarge(e);
        return new SignException("El documento que devolvió el servicio de firma está dañado.", e);
    }

    private static SignException tooLarge(Throwable cause) {
        return new SignException(
                "El documento que devolvió el servicio de firma es demasiado grande para revisarlo.", cause);
    }

    /** [0 a b c]: from the start to the signature's value, and from after it to b + c; 0 if not so. */
    private static int coveredEnd(int[] range) {
        boolean shaped = range != null && range.length == 4 && range[0] == 0 && range[1] > 0 && range[2] > range[1]
                && range[3] >= 0 && (long) range[2] + range[3] <= Integer.MAX_VALUE;
        return shaped ? range[2] + range[3] : 0;
    }

    /** The signature that covers the most, or null when none covers from the start. */
    private static PDSignature newest(List<PDSignature> signatures) {
        PDSignature newest = null;
        for (PDSignature s : signatures)
            if (coveredEnd(s.getByteRange()) > (newest == null ? 0 : coveredEnd(newest.getByteRange())))
                newest = s;
        return newest;
    }

    private static boolean isDocumentTimestamp(PDSignature s) {
        return "ETSI.RFC3161".equals(s.getSubFilter())
                || COSName.getPDFName("DocTimeStamp").equals(s.getCOSObject().getDictionaryObject(COSName.TYPE));
    }

    /** SHA-256 and stronger: the SHA-2 family from 256 bits, and SHA-3. */
    private static final Set<String> STRONG_DIGESTS = Set.of("2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2",
            "2.16.840.1.101.3.4.2.3", "2.16.840.1.101.3.4.2.6", "2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.2.9",
            "2.16.840.1.101.3.4.2.10");
    /** Key algorithms that sign whatever digest the signer names: RSA, DSA, EC. */
    private static final Set<String> PLAIN_KEYS =
            Set.of("1.2.840.113549.1.1.1", "1.2.840.10040.4.1", "1.2.840.10045.2.1");
    /** Signature algorithms that fix a strong digest: RSA, ECDSA and DSA with SHA-2 or SHA-3, EdDSA. */
    private static final Set<String> STRONG_SIGNATURES =
            Set.of("1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.2",
                    "1.2.840.10045.4.3.3", "1.2.840.10045.4.3.4", "2.16.840.1.101.3.4.3.2", "2.16.840.1.101.3.4.3.10",
                    "2.16.840.1.101.3.4.3.11", "2.16.840.1.101.3.4.3.12", "2.16.840.1.101.3.4.3.14",
                    "2.16.840.1.101.3.4.3.15", "2.16.840.1.101.3.4.3.16", "1.3.101.112", "1.3.101.113");
    private static final String RSASSA_PSS = "1.2.840.113549.1.1.10";

    /** The digest of the content and the one the signature algorithm uses: both strong. */
    private static boolean strongDigests(SignerInformation signer) {
        if (!STRONG_DIGESTS.contains(signer.getDigestAlgOID()))
            return false;
        String algorithm = signer.getEncryptionAlgOID();
        if (algorithm.equals(RSASSA_PSS))
            return STRONG_DIGESTS.contains(RSASSAPSSparams.getInstance(signer.getEncryptionAlgParams())
                                                   .getHashAlgorithm()
                                                   .getAlgorithm()
                                                   .getId());
        return PLAIN_KEYS.contains(algorithm) || STRONG_SIGNATURES.contains(algorithm);
    }

    private static String checkCms(PDSignature signature, byte[] file) throws SignException {
        try {
            byte[] content = signature.getSignedContent(file);
            CMSSignedData cms = new CMSSignedData(new CMSProcessableByteArray(content), signature.getContents(file));
            Collection<SignerInformation> signers = cms.getSignerInfos().getSigners();
            if (signers.size() != 1)
                throw new SignException("La firma que agregó el servicio de firma no es válida.");
            SignerInformation signer = signers.iterator().next();
            @SuppressWarnings("unchecked")
            Collection<X509CertificateHolder> certs = cms.getCertificates().getMatches(signer.getSID());
            if (certs.isEmpty())
                throw new SignException("La firma que agregó el servicio de firma no trae su certificado.");
            if (!strongDigests(signer))
                throw new SignException("La firma que agregó el servicio de firma usa un resumen débil: se exige "
                        + "SHA-256 o superior.");
            X509Certificate cert = new JcaX509CertificateConverter().getCertificate(certs.iterator().next());
            // Checks the digest of the covered bytes and the signature over it.
            // RSASSA-PSS Bouncy Castle's CMS code asks for by a name ("SHA256WITHRSAANDMGF1") that only
            // its own provider knows; the rest the runtime's providers verify (and Bouncy Castle's
            // provider costs a fifth of a second and 8 MiB to set up).
            JcaSimpleSignerInfoVerifierBuilder verifier = new JcaSimpleSignerInfoVerifierBuilder();
            if (signer.getEncryptionAlgOID().equals(RSASSA_PSS))
                verifier.setProvider(new BouncyCastleProvider());
            if (!signer.verify(verifier.build(cert)))
                throw new SignException("La firma que agregó el servicio de firma no es válida.");
            return Certificates.commonName(cert);
        } catch (IOException | CMSException | CertificateException | OperatorCreationException | RuntimeException e) {
            throw new SignException("La firma que agregó el servicio de firma no corresponde al documento.", e);
        }
    }
}
