package plumark;

import backendkit.Certificates;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.io.IOException;
import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;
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
 * The signed document is taken only with exactly one signature more than was sent, whose byte
 * range covers the whole file and whose CMS signature matches those bytes. Who signed is not
 * checked against this machine's trust: the service's authority need not be known here.
 */
final class SignedCheck {
    private SignedCheck() {
    }

    /** Returns the signer's name. */
    static String verify(byte[] signed, int sentSignatures) throws SignException {
        PDDocument doc;
        try {
            doc = PDDocument.load(signed);
        } catch (IOException | RuntimeException e) {
            throw new SignException("El documento que devolvió el servicio de firma está dañado.", e);
        }
        try {
            List<PDSignature> signatures = SourcePdf.signatures(doc);
            if (signatures.size() != sentSignatures + 1)
                throw new SignException("El documento que devolvió el servicio de firma no trae una firma nueva.");
            PDSignature newest = null;
            for (PDSignature s : signatures)
                if (coversWholeFile(s.getByteRange(), signed.length))
                    newest = s;
            if (newest == null)
                throw new SignException("La firma que agregó el servicio de firma no cubre el documento completo.");
            return checkCms(newest, signed);
        } finally {
            SourcePdf.close(doc);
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
