package quillex;

import backendkit.SignException;
import java.io.IOException;
import java.math.BigInteger;
import java.util.Locale;
import org.bouncycastle.asn1.ASN1Encodable;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.ASN1OctetString;
import org.bouncycastle.asn1.ASN1Primitive;
import org.bouncycastle.asn1.ASN1Sequence;
import org.bouncycastle.asn1.pkcs.AuthenticatedSafe;
import org.bouncycastle.asn1.pkcs.ContentInfo;
import org.bouncycastle.asn1.pkcs.EncryptedData;
import org.bouncycastle.asn1.pkcs.EncryptedPrivateKeyInfo;
import org.bouncycastle.asn1.pkcs.KeyDerivationFunc;
import org.bouncycastle.asn1.pkcs.MacData;
import org.bouncycastle.asn1.pkcs.PBEParameter;
import org.bouncycastle.asn1.pkcs.PBES2Parameters;
import org.bouncycastle.asn1.pkcs.PBKDF2Params;
import org.bouncycastle.asn1.pkcs.PKCS12PBEParams;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.Pfx;
import org.bouncycastle.asn1.pkcs.SafeBag;
import org.bouncycastle.asn1.x509.AlgorithmIdentifier;

/**
 * The iteration counts of a PKCS#12 key store, read from its structure before any key is
 * derived from the password: each iteration costs a hash, and a count of two thousand million
 * holds the signing for twenty minutes before the password can even be found wrong.
 */
final class KeyStoreIterations {
    /**
     * The JDK's own reader refuses counts beyond this; key stores use 2,048 (OpenSSL), 2,000 or
     * 10,000 (Windows) and 10,000 (Java).
     */
    static final int MAX = 5_000_000;
    /** Bouncy Castle's bound, for what lies inside encrypted parts, out of sight here. */
    private static final String BC_MAX_PROPERTY = "org.bouncycastle.pkcs12.max_it_count";

    private KeyStoreIterations() {
    }

    /**
     * Refuses a key store that asks for more iterations than MAX anywhere in sight: its
     * integrity check, its encrypted parts and its encrypted keys. A file that does not parse
     * is left to the key store readers, which say why.
     */
    static void check(byte[] file) throws SignException {
        System.setProperty(BC_MAX_PROPERTY, Integer.toString(MAX));
        long most;
        try {
            Pfx pfx = Pfx.getInstance(ASN1Primitive.fromByteArray(file));
            MacData mac = pfx.getMacData();
            most = mac == null ? 0 : count(mac.getIterationCount());
            most = Math.max(most, contentCounts(pfx.getAuthSafe()));
        } catch (IOException | RuntimeException e) {
            return;
        }
        if (most > MAX)
            throw new SignException(String.format(Locale.forLanguageTag("es"),
                    "El almacén de claves pide %,d iteraciones para derivar su clave; se admiten hasta %,d."
                            + " Expórtelo de nuevo con los valores habituales.",
                    most, MAX));
    }

    /** The largest count in the key store's contents. */
    private static long contentCounts(ContentInfo authSafe) throws IOException {
        long most = 0;
        for (ContentInfo part : AuthenticatedSafe.getInstance(octets(authSafe)).getContentInfo()) {
            ASN1ObjectIdentifier type = part.getContentType();
            if (type.equals(PKCSObjectIdentifiers.data))
                most = Math.max(most, bagCounts(ASN1Sequence.getInstance(octets(part))));
            else if (type.equals(PKCSObjectIdentifiers.encryptedData))
                most = Math.max(most, algorithmCount(
                        EncryptedData.getInstance(part.getContent()).getEncryptionAlgorithm()));
        }
        return most;
    }

    private static long bagCounts(ASN1Sequence bags) {
        long most = 0;
        for (ASN1Encodable item : bags) {
            SafeBag bag = SafeBag.getInstance(item);
            if (bag.getBagId().equals(PKCSObjectIdentifiers.pkcs8ShroudedKeyBag))
                most = Math.max(most, algorithmCount(
                        EncryptedPrivateKeyInfo.getInstance(bag.getBagValue()).getEncryptionAlgorithm()));
            else if (bag.getBagId().equals(PKCSObjectIdentifiers.safeContentsBag))
                most = Math.max(most, bagCounts(ASN1Sequence.getInstance(bag.getBagValue())));
        }
        return most;
    }

    /** The iteration count of a password-based encryption, 0 for a kind without one. */
    private static long algorithmCount(AlgorithmIdentifier algorithm) {
        ASN1ObjectIdentifier id = algorithm.getAlgorithm();
        ASN1Encodable params = algorithm.getParameters();
        if (id.equals(PKCSObjectIdentifiers.id_PBES2)) {
            KeyDerivationFunc kdf = PBES2Parameters.getInstance(params).getKeyDerivationFunc();
            return kdf.getAlgorithm().equals(PKCSObjectIdentifiers.id_PBKDF2)
                    ? count(PBKDF2Params.getInstance(kdf.getParameters()).getIterationCount())
                    : 0;
        }
        if (id.on(PKCSObjectIdentifiers.pkcs_12PbeIds))
            return count(PKCS12PBEParams.getInstance(params).getIterations());
        if (id.on(PKCSObjectIdentifiers.pkcs_5))
            return count(PBEParameter.getInstance(params).getIterationCount());
        return 0;
    }

    private static byte[] octets(ContentInfo info) {
        return ASN1OctetString.getInstance(info.getContent()).getOctets();
    }

    /** Counts beyond a long read as the largest long: refused all the same. */
    private static long count(BigInteger value) {
        return value.bitLength() < 63 ? value.longValue() : Long.MAX_VALUE;
    }
}
