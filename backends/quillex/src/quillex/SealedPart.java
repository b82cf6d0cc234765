package quillex;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.math.BigInteger;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.ASN1OctetString;
import org.bouncycastle.asn1.nist.NISTObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.EncryptedData;
import org.bouncycastle.asn1.pkcs.PBES2Parameters;
import org.bouncycastle.asn1.pkcs.PBKDF2Params;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.x509.AlgorithmIdentifier;
import org.bouncycastle.crypto.BlockCipher;
import org.bouncycastle.crypto.Digest;
import org.bouncycastle.crypto.InvalidCipherTextException;
import org.bouncycastle.crypto.PBEParametersGenerator;
import org.bouncycastle.crypto.engines.AESEngine;
import org.bouncycastle.crypto.engines.DESedeEngine;
import org.bouncycastle.crypto.generators.PKCS5S2ParametersGenerator;
import org.bouncycastle.crypto.modes.CBCBlockCipher;
import org.bouncycastle.crypto.paddings.PaddedBufferedBlockCipher;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;
import org.bouncycastle.crypto.util.DigestFactory;
import org.bouncycastle.operator.OperatorCreationException;
import org.bouncycastle.pkcs.bc.BcPKCS12PBEInputDecryptorProviderBuilder;
import org.bouncycastle.util.io.Streams;

/**
 * Opens an encrypted part of a PKCS#12 key store with the password, to see the counts of the
 * keys inside. Bouncy Castle's light classes, not a security provider: registering one costs a
 * cold runtime a fifth of a second. The kinds key stores use: PBES2 (OpenSSL 3, Java) and the
 * PKCS#12 kinds of older exports.
 */
final class SealedPart {
    private SealedPart() {
    }

    /** What the part holds, or null when it does not open with this password or is of another kind. */
    static byte[] open(EncryptedData data, char[] password) {
        AlgorithmIdentifier algorithm = data.getEncryptionAlgorithm();
        byte[] sealed = data.getContent().getOctets();
        try {
            if (algorithm.getAlgorithm().on(PKCSObjectIdentifiers.pkcs_12PbeIds))
                return Streams.readAll(new BcPKCS12PBEInputDecryptorProviderBuilder()
                                               .build(password)
                                               .get(algorithm)
                                               .getInputStream(new ByteArrayInputStream(sealed)));
            if (algorithm.getAlgorithm().equals(PKCSObjectIdentifiers.id_PBES2))
                return pbes2(PBES2Parameters.getInstance(algorithm.getParameters()), sealed, password);
        } catch (IOException | OperatorCreationException | InvalidCipherTextException | RuntimeException e) {
            // a wrong password, most likely: the readers say so
        }
        return null;
    }

    private static byte[] pbes2(PBES2Parameters params, byte[] sealed, char[] password)
            throws InvalidCipherTextException {
        if (!params.getKeyDerivationFunc().getAlgorithm().equals(PKCSObjectIdentifiers.id_PBKDF2))
            return null;
        PBKDF2Params kdf = PBKDF2Params.getInstance(params.getKeyDerivationFunc().getParameters());
        Digest prf = prf(kdf.getPrf().getAlgorithm());
        ASN1ObjectIdentifier scheme = params.getEncryptionScheme().getAlgorithm();
        BlockCipher engine;
        int keyBytes;
        if (scheme.equals(NISTObjectIdentifiers.id_aes128_CBC) || scheme.equals(NISTObjectIdentifiers.id_aes192_CBC)
                || scheme.equals(NISTObjectIdentifiers.id_aes256_CBC)) {
            engine = AESEngine.newInstance();
            keyBytes = scheme.equals(NISTObjectIdentifiers.id_aes128_CBC) ? 16
                    : scheme.equals(NISTObjectIdentifiers.id_aes192_CBC)   ? 24
                                                                            : 32;
        } else if (scheme.equals(PKCSObjectIdentifiers.des_EDE3_CBC)) {
            engine = new DESedeEngine();
            keyBytes = 24;
        } else {
            return null;
        }
        BigInteger iterations = kdf.getIterationCount();
        PKCS5S2ParametersGenerator generator = new PKCS5S2ParametersGenerator(prf);
        // The password's UTF-8 bytes, as OpenSSL and Bouncy Castle's reader take it.
        generator.init(PBEParametersGenerator.PKCS5PasswordToUTF8Bytes(password), kdf.getSalt(),
                iterations.intValueExact());
        KeyParameter key = (KeyParameter) generator.generateDerivedParameters(keyBytes * 8);
        byte[] iv = ASN1OctetString.getInstance(params.getEncryptionScheme().getParameters()).getOctets();
        PaddedBufferedBlockCipher cipher = new PaddedBufferedBlockCipher(CBCBlockCipher.newInstance(engine));
        cipher.init(false, new ParametersWithIV(key, iv));
        byte[] out = new byte[cipher.getOutputSize(sealed.length)];
        int length = cipher.processBytes(sealed, 0, sealed.length, out, 0);
        length += cipher.doFinal(out, length);
        byte[] inside = new byte[length];
        System.arraycopy(out, 0, inside, 0, length);
        return inside;
    }

    private static Digest prf(ASN1ObjectIdentifier prf) {
        if (prf.equals(PKCSObjectIdentifiers.id_hmacWithSHA256))
            return DigestFactory.createSHA256();
        if (prf.equals(PKCSObjectIdentifiers.id_hmacWithSHA384))
            return DigestFactory.createSHA384();
        if (prf.equals(PKCSObjectIdentifiers.id_hmacWithSHA512))
            return DigestFactory.createSHA512();
        if (prf.equals(PKCSObjectIdentifiers.id_hmacWithSHA224))
            return DigestFactory.createSHA224();
        return DigestFactory.createSHA1();
    }
}
