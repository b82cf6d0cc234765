package quillex;

import backendkit.SignException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.security.GeneralSecurityException;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureInterface;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.cms.CMSObjectIdentifiers;
import org.bouncycastle.cert.jcajce.JcaCertStore;
import org.bouncycastle.cms.CMSException;
import org.bouncycastle.cms.CMSSignedDataGenerator;
import org.bouncycastle.cms.CMSTypedData;
import org.bouncycastle.cms.jcajce.JcaSignerInfoGeneratorBuilder;
import org.bouncycastle.operator.ContentSigner;
import org.bouncycastle.operator.OperatorCreationException;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;

/** A detached CMS (PKCS#7) signature over the bytes PDFBox hands over, SHA-256. */
final class CmsSigner implements SignatureInterface {
    private final KeyMaterial keys;
    /** What made the last signing fail: PDFBox wraps it, the caller wants it. */
    Exception failure;

    CmsSigner(KeyMaterial keys) {
        this.keys = keys;
    }

    /** Room for the signature in the file: the chain, the signature value and the attributes. */
    int estimatedSize() throws SignException {
        int size = 8192;
        try {
            for (var cert : keys.chain)
                size += cert.getEncoded().length;
        } catch (GeneralSecurityException e) {
            throw new SignException("No se pudo leer el certificado del firmante.", e);
        }
        return size;
    }

    @Override
    public byte[] sign(InputStream content) throws IOException {
        try {
            JcaContentSignerBuilder builder = new JcaContentSignerBuilder(algorithm());
            if (keys.provider != null)
                builder.setProvider(keys.provider);
            ContentSigner signer = builder.build(keys.key);
            CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
            gen.addSignerInfoGenerator(new JcaSignerInfoGeneratorBuilder(
                    new JcaDigestCalculatorProviderBuilder().build()).build(signer, keys.certificate()));
            gen.addCertificates(new JcaCertStore(keys.chain));
            return gen.generate(new Streamed(content), false).getEncoded();
        } catch (GeneralSecurityException | OperatorCreationException | CMSException | RuntimeException e) {
            failure = e;
            throw new IOException(e);
        }
    }

    private String algorithm() throws GeneralSecurityException {
        switch (keys.key.getAlgorithm()) {
        case "RSA":
            return "SHA256withRSA";
        case "EC":
            return "SHA256withECDSA";
        case "DSA":
            return "SHA256withDSA";
        default:
            throw new GeneralSecurityException("unsupported key algorithm " + keys.key.getAlgorithm());
        }
    }

    /** The signed content, read once while it is hashed; it is not kept in memory. */
    private static final class Streamed implements CMSTypedData {
        private final InputStream in;

        Streamed(InputStream in) {
            this.in = in;
        }

        @Override
        public ASN1ObjectIdentifier getContentType() {
            return CMSObjectIdentifiers.data;
        }

        @Override
        public void write(OutputStream out) throws IOException {
            in.transferTo(out);
        }

        @Override
        public Object getContent() {
            return in;
        }
    }
}
