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
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cms.CMSException;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedData;
import org.bouncycastle.cms.SignerInformation;
import org.bouncycastle.cms.jcajce.JcaSimpleSignerInfoVerifierBuilder;
import org.bouncycastle.operator.OperatorCreationException;

/**
 * The signed document is taken only when it is the document sent, signed: exactly one signature
 * more than was sent, whose byte range covers the whole file and whose CMS signature matches
 * those bytes, on the same pages with nothing added but that signature's field and widget. Who
 * signed is not checked against this machine's trust: the service's authority need not be known
 * here.
 */
final class SignedCheck {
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
        PDDocument doc = load(signed, "El documento que devolvió el servicio de firma está dañado.");
        try {
            List<PDSignature> signatures = SourcePdf.signatures(doc);
            if (signatures.size() != sent.signatures + 1)
                throw new SignException("El documento que devolvió el servicio de firma no trae una firma nueva.");
            PDSignature newest = null;
            for (PDSignature s : signatures)
                if (coversWholeFile(s.getByteRange(), signed.length))
                    newest = s;
            if (newest == null)
                throw new SignException("La firma que agregó el servicio de firma no cubre el documento completo.");
            String signer = checkCms(newest, signed);
            // Appended to the bytes sent, earlier signatures hold; a file written anew breaks them.
            boolean appended = signed.length > sent.pdf.length
                    && Arrays.equals(signed, 0, sent.pdf.length, sent.pdf, 0, sent.pdf.length);
            if (!appended && sent.signatures > 0)
                throw new SignException("El servicio de firma reescribió el documento: las firmas que ya tenía "
                        + "dejarían de ser válidas.");
            int page = sameDocument(sent.pdf, doc, newest);
            if (visiblePage > 0 && page != visiblePage)
                throw new SignException(page == 0
                        ? "La firma visible que agregó el servicio de firma no está en ninguna página."
                        : "El servicio de firma puso la firma en la página " + page + ", no en la página "
                                + visiblePage + " pedida.");
            return new Result(signer, page);
        } finally {
            SourcePdf.close(doc);
        }
    }

    /** The signed revision against the document sent; returns the page of the new widget. */
    private static int sameDocument(byte[] sentPdf, PDDocument signed, PDSignature newest) throws SignException {
        // What was sent was checked before it left: a failure here is this machine's.
        PDDocument sent = load(sentPdf, "No se pudo volver a leer el documento enviado al servicio de firma.");
        try {
            return Revision.compare(sent, signed, newest);
        } catch (IOException | RuntimeException e) {
            throw new SignException("El documento que devolvió el servicio de firma está dañado.", e);
        } finally {
            SourcePdf.close(sent);
        }
    }

    private static PDDocument load(byte[] pdf, String failure) throws SignException {
        try {
            return PDDocument.load(pdf);
        } catch (IOException | RuntimeException e) {
            throw new SignException(failure, e);
        }
    }

    /** [0 a b c]: from the start to the signature's value, and from after it to the end. */
    private static boolean coversWholeFile(int[] range, int length) {
        return range != null && range.length == 4 && range[0] == 0 && range[1] > 0 && range[2] > range[1]
                && range[3] >= 0 && (long) range[2] + range[3] == length;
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
            X509Certificate cert = new JcaX509CertificateConverter().getCertificate(certs.iterator().next());
            // Checks the digest of the covered bytes and the signature over it.
            if (!signer.verify(new JcaSimpleSignerInfoVerifierBuilder().build(cert)))
                throw new SignException("La firma que agregó el servicio de firma no es válida.");
            return Certificates.commonName(cert);
        } catch (IOException | CMSException | CertificateException | OperatorCreationException
                | RuntimeException e) {
            throw new SignException("La firma que agregó el servicio de firma no corresponde al documento.", e);
        }
    }
}
