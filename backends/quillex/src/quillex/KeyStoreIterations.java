package quillex;

import backendkit.SignException;
import java.io.IOException;
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.List;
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
 * holds the signing for twenty minutes before the password can even be found wrong. What the
 * encrypted parts hold (a key, often) is read by opening them, each for no more work than the
 * counts already allowed.
 */
final class KeyStoreIterations {
    /**
     * The most iterations one key store may ask for, all its counts together. The JDK's own
     * reader refuses a single count beyond this; key stores use 2,048 (OpenSSL), 2,000 or
     * 10,000 (Windows) and 10,000 (Java) in each of three or four places.
     */
    static final int MAX = 5_000_000;
    /** Bouncy Castle's bound for each count, for what the readers meet that is not seen here. */
    private static final String BC_MAX_PROPERTY = "org.bouncycastle.pkcs12.max_it_count";

    /** The counts met so far: the largest and their sum. */
    private long most, total;

    private KeyStoreIterations() {
    }

    /**
     * Refuses a key store that asks for more iterations than MAX, in one place or in all
     * together: its integrity check, its encrypted parts and the keys in them or in the open.
     * A file that does not parse, or a part that does not open with this password, is left to
     * the key store readers, which say why.
     */
    static void check(byte[] file, char[] password) throws SignException {
        System.setProperty(BC_MAX_PROPERTY, Integer.toString(MAX));
        KeyStoreIterations counts = new KeyStoreIterations();
        List<EncryptedData> sealed = new ArrayList<>();
        try {
            Pfx pfx = Pfx.getInstance(ASN1Primitive.fromByteArray(file));
            MacData mac = pfx.getMacData();
            if (mac != null)
                counts.add(count(mac.getIterationCount()));
            for (ContentInfo part : AuthenticatedSafe.getInstance(octets(pfx.getAuthSafe())).getContentInfo()) {
                ASN1ObjectIdentifier type = part.getContentType();
                if (type.equals(PKCSObjectIdentifiers.data)) {
                    counts.addBags(ASN1Sequence.getInstance(octets(part)));
                } else if (type.equals(PKCSObjectIdentifiers.encryptedData)) {
                    EncryptedData data = EncryptedData.getInstance(part.getContent());
                    counts.add(algorithmCount(data.getEncryptionAlgorithm()));
                    sealed.add(data);
                }
            }
        } catch (IOException | RuntimeException e) {
            return;
        }
        counts.refuseBeyondMax();
        for (EncryptedData data : sealed) {
            byte[] inside = SealedPart.open(data, password);
            if (inside == null)
                return;
            try {
                counts.addBags(ASN1Sequence.getInstance(inside));
            } catch (RuntimeException e) {
                return;
            }
            counts.refuseBeyondMax();
        }
    }

    private void add(long count) {
        most = Math.max(most, count);
        total = count > Long.MAX_VALUE - total ? Long.MAX_VALUE : total + count;
    }

    private void refuseBeyondMax() throws SignException {
        if (most > MAX)
            throw refusal("El almacén de claves pide %,d iteraciones para derivar su clave", most);
        if (total > MAX)
            throw refusal("El almacén de claves pide %,d iteraciones en total para derivar sus claves", total);
    }

    private static SignException refusal(String what, long count) {
        return new SignException(String.format(Locale.forLanguageTag("es"),
                what + "; se admiten hasta %,d. Expórtelo de nuevo con los valores habituales.", count, MAX));
    }

    private void addBags(ASN1Sequence bags) {
        for (ASN1Encodable item : bags) {
            SafeBag bag = SafeBag.getInstance(item);
            if (bag.getBagId().equals(PKCSObjectIdentifiers.pkcs8ShroudedKeyBag))
                add(algorithmCount(EncryptedPrivateKeyInfo.getInstance(bag.getBagValue()).getEncryptionAlgorithm()));
            else if (bag.getBagId().equals(PKCSObjectIdentifiers.safeContentsBag))
                addBags(ASN1Sequence.getInstance(bag.getBagValue()));
        }
    }

    /** The iteration count of a password-based encryption, 0 for a kind without one. */
    static long algorithmCount(AlgorithmIdentifier algorithm) {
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
    static long count(BigInteger value) {
        return value.bitLength() < 63 ? value.longValue() : Long.MAX_VALUE;
    }
}
