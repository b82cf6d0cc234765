import java.io.FileOutputStream;
import java.io.OutputStream;
import java.math.BigInteger;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.SecureRandom;
import java.security.cert.X509Certificate;
import java.time.LocalDate;
import java.time.ZoneOffset;
import java.util.Date;
import org.bouncycastle.asn1.ASN1EncodableVector;
import org.bouncycastle.asn1.ASN1Integer;
import org.bouncycastle.asn1.DEROctetString;
import org.bouncycastle.asn1.DERSequence;
import org.bouncycastle.asn1.DERBMPString;
import org.bouncycastle.asn1.nist.NISTObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.AuthenticatedSafe;
import org.bouncycastle.asn1.pkcs.ContentInfo;
import org.bouncycastle.asn1.pkcs.EncryptedData;
import org.bouncycastle.asn1.pkcs.EncryptedPrivateKeyInfo;
import org.bouncycastle.asn1.pkcs.KeyDerivationFunc;
import org.bouncycastle.asn1.pkcs.PBES2Parameters;
import org.bouncycastle.asn1.pkcs.PBKDF2Params;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.Pfx;
import org.bouncycastle.asn1.pkcs.SafeBag;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.AlgorithmIdentifier;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.operator.OutputEncryptor;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.pkcs.PKCS12PfxPdu;
import org.bouncycastle.pkcs.PKCS12PfxPduBuilder;
import org.bouncycastle.pkcs.PKCS12SafeBag;
import org.bouncycastle.pkcs.bc.BcPKCS12MacCalculatorBuilder;
import org.bouncycastle.pkcs.jcajce.JcaPKCS12SafeBagBuilder;
import org.bouncycastle.pkcs.jcajce.JcePKCSPBEOutputEncryptorBuilder;

/**
 * PKCS#12 key stores that OpenSSL does not make, for quillex's tests:
 *
 * store OUT PASSWORD NOT_BEFORE NOT_AFTER KEY_COUNT: a key and its self-signed certificate valid
 * between the two dates (yyyy-MM-dd, noon UTC), both inside one encrypted part of 2,048
 * iterations, the key's own encryption saying KEY_COUNT iterations (made with 2,048, then the
 * count rewritten: a count of thousands of millions would take the maker as long as the
 * reader); integrity check of 2,048 iterations.
 *
 * parts OUT N COUNT: N encrypted parts each saying COUNT iterations, holding nothing that opens.
 */
public final class KeyStoreMaker {
    private static final int USUAL = 2048;

    public static void main(String[] args) throws Exception {
        byte[] der = args[0].equals("store")
                ? store(args[2].toCharArray(), day(args[3]), day(args[4]), Integer.parseInt(args[5]))
                : parts(Integer.parseInt(args[2]), Integer.parseInt(args[3]));
        try (OutputStream out = new FileOutputStream(args[1])) {
            out.write(der);
        }
    }

    private static Date day(String text) {
        return Date.from(LocalDate.parse(text).atTime(12, 0).toInstant(ZoneOffset.UTC));
    }

    private static byte[] store(char[] password, Date from, Date until, int keyCount) throws Exception {
        BouncyCastleProvider bc = new BouncyCastleProvider();
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA");
        generator.initialize(2048);
        KeyPair pair = generator.generateKeyPair();
        X500Name name = new X500Name("CN=Juan Pérez");
        X509Certificate cert = new JcaX509CertificateConverter().getCertificate(
                new JcaX509v3CertificateBuilder(name, BigInteger.valueOf(new SecureRandom().nextInt() & 0x7fffffff),
                        from, until, name, pair.getPublic())
                        .build(new JcaContentSignerBuilder("SHA256withRSA").build(pair.getPrivate())));
        OutputEncryptor encryptor = new JcePKCSPBEOutputEncryptorBuilder(NISTObjectIdentifiers.id_aes256_CBC)
                                            .setProvider(bc)
                                            .setIterationCount(USUAL)
                                            .build(password);
        DEROctetString keyId = new DEROctetString(new byte[] {1, 2, 3, 4});
        PKCS12SafeBag certBag = new JcaPKCS12SafeBagBuilder(cert)
                                        .addBagAttribute(PKCSObjectIdentifiers.pkcs_9_at_localKeyId, keyId)
                                        .addBagAttribute(PKCSObjectIdentifiers.pkcs_9_at_friendlyName,
                                                new DERBMPString("firmante"))
                                        .build();
        SafeBag key = new JcaPKCS12SafeBagBuilder(pair.getPrivate(), encryptor)
                              .addBagAttribute(PKCSObjectIdentifiers.pkcs_9_at_localKeyId, keyId)
                              .addBagAttribute(PKCSObjectIdentifiers.pkcs_9_at_friendlyName,
                                      new DERBMPString("firmante"))
                              .build()
                              .toASN1Structure();
        PKCS12SafeBag keyBag = new PKCS12SafeBag(new SafeBag(key.getBagId(), recount(key, keyCount),
                key.getBagAttributes()));
        PKCS12PfxPdu pfx = new PKCS12PfxPduBuilder()
                                   .addEncryptedData(encryptor, new PKCS12SafeBag[] {certBag, keyBag})
                                   .build(new BcPKCS12MacCalculatorBuilder().setIterationCount(USUAL), password);
        return pfx.getEncoded();
    }

    /** The key's encryption as it was, saying count iterations. */
    private static EncryptedPrivateKeyInfo recount(SafeBag key, int count) {
        EncryptedPrivateKeyInfo info = EncryptedPrivateKeyInfo.getInstance(key.getBagValue());
        AlgorithmIdentifier algorithm = info.getEncryptionAlgorithm();
        PBES2Parameters pbes2 = PBES2Parameters.getInstance(algorithm.getParameters());
        PBKDF2Params kdf = PBKDF2Params.getInstance(pbes2.getKeyDerivationFunc().getParameters());
        PBKDF2Params recounted = new PBKDF2Params(kdf.getSalt(), count, kdf.getPrf());
        PBES2Parameters params = new PBES2Parameters(
                new KeyDerivationFunc(PKCSObjectIdentifiers.id_PBKDF2, recounted), pbes2.getEncryptionScheme());
        return new EncryptedPrivateKeyInfo(new AlgorithmIdentifier(algorithm.getAlgorithm(), params),
                info.getEncryptedData());
    }

    private static byte[] parts(int n, int count) throws Exception {
        ContentInfo[] parts = new ContentInfo[n];
        for (int i = 0; i < n; i++) {
            PBKDF2Params kdf = new PBKDF2Params(new byte[8], count,
                    new AlgorithmIdentifier(PKCSObjectIdentifiers.id_hmacWithSHA256));
            PBES2Parameters params = new PBES2Parameters(new KeyDerivationFunc(PKCSObjectIdentifiers.id_PBKDF2, kdf),
                    new org.bouncycastle.asn1.pkcs.EncryptionScheme(NISTObjectIdentifiers.id_aes256_CBC,
                            new DEROctetString(new byte[16])));
            ASN1EncodableVector data = new ASN1EncodableVector();
            data.add(new ASN1Integer(0));
            ASN1EncodableVector content = new ASN1EncodableVector();
            content.add(PKCSObjectIdentifiers.data);
            content.add(new AlgorithmIdentifier(PKCSObjectIdentifiers.id_PBES2, params));
            content.add(new org.bouncycastle.asn1.DERTaggedObject(false, 0, new DEROctetString(new byte[32])));
            data.add(new DERSequence(content));
            parts[i] = new ContentInfo(PKCSObjectIdentifiers.encryptedData,
                    EncryptedData.getInstance(new DERSequence(data)));
        }
        ContentInfo authSafe = new ContentInfo(PKCSObjectIdentifiers.data,
                new DEROctetString(new AuthenticatedSafe(parts).getEncoded()));
        return new Pfx(authSafe, null).getEncoded();
    }
}
