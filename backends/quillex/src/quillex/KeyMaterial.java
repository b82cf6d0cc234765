package quillex;

import backendkit.Certificates;
import backendkit.SignException;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.Security;
import java.security.UnrecoverableKeyException;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.time.ZoneId;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Date;
import java.util.List;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/** The signer's private key and certificate chain, from a PKCS#12 file or a PKCS#11 token. */
final class KeyMaterial {
    final PrivateKey key;
    final List<X509Certificate> chain;
    /** The provider that holds the key (the token's), or null for the default providers. */
    final Provider provider;

    private KeyMaterial(PrivateKey key, List<X509Certificate> chain, Provider provider) {
        this.key = key;
        this.chain = chain;
        this.provider = provider;
    }

    X509Certificate certificate() {
        return chain.get(0);
    }

    /** The common name of the signer's certificate, or its whole subject when it has none. */
    String signerName() {
        return Certificates.commonName(certificate());
    }

    static KeyMaterial fromPfx(String path, char[] password) throws SignException {
        byte[] file;
        try {
            file = Files.readAllBytes(Path.of(path));
        } catch (NoSuchFileException e) {
            throw new SignException("No se encontró el almacén de claves: " + path);
        } catch (IOException e) {
            throw new SignException("No se pudo leer el almacén de claves: " + path, e);
        }
        KeyStoreIterations.check(file, password);
        KeyStore store = null;
        // The JDK's reader starts faster but takes only ASCII passwords and the common formats;
        // Bouncy Castle's reads the rest, and its verdict is the one reported.
        if (StandardCharsets.US_ASCII.newEncoder().canEncode(CharBuffer.wrap(password)))
            store = loadPkcs12(file, password);
        if (store == null) {
            try {
                store = KeyStore.getInstance("PKCS12", new BouncyCastleProvider());
                store.load(new ByteArrayInputStream(file), password);
            } catch (IOException e) {
                // The file parsed but its integrity check failed: almost always a wrong password.
                if (String.valueOf(e.getMessage()).contains("wrong password")
                        || e.getCause() instanceof UnrecoverableKeyException)
                    throw SignException.passwordRefused("Contraseña incorrecta del almacén de claves.", null);
                throw new SignException("No se pudo leer el almacén de claves: " + path, e);
            } catch (GeneralSecurityException | RuntimeException e) {
                throw new SignException("No se pudo leer el almacén de claves: " + path, e);
            }
        }
        try {
            return pick(store, password, null);
        } catch (UnrecoverableKeyException e) {
            throw SignException.passwordRefused("Contraseña incorrecta de la clave privada del almacén de claves.", null);
        } catch (GeneralSecurityException e) {
            throw new SignException("No se pudo leer la clave del almacén de claves: " + path, e);
        }
    }

    private static KeyStore loadPkcs12(byte[] file, char[] password) {
        try {
            KeyStore store = KeyStore.getInstance("PKCS12");
            store.load(new ByteArrayInputStream(file), password);
            return store;
        } catch (IOException | GeneralSecurityException | RuntimeException e) {
            return null;
        }
    }

    static KeyMaterial fromToken(String configPath, char[] pin) throws SignException {
        if (!Files.isRegularFile(Path.of(configPath)))
            throw new SignException("No se encontró la configuración PKCS#11: " + configPath);
        Provider provider;
        try {
            provider = Security.getProvider("SunPKCS11").configure(configPath);
        } catch (RuntimeException e) {
            throw tokenFailure(configPath, e);
        }
        try {
            KeyStore store = KeyStore.getInstance("PKCS11", provider);
            store.load(null, utf8Pin(pin));
            return pick(store, null, provider);
        } catch (IOException | GeneralSecurityException | RuntimeException e) {
            throw tokenFailure(configPath, e);
        }
    }

    /**
     * SunPKCS11 hands the PIN to the token one byte per character, cutting off the high byte.
     * Tokens take PINs as UTF-8: give it the UTF-8 bytes, one per character.
     */
    private static char[] utf8Pin(char[] pin) {
        ByteBuffer bytes = StandardCharsets.UTF_8.encode(CharBuffer.wrap(pin));
        char[] out = new char[bytes.remaining()];
        for (int i = 0; i < out.length; i++)
            out[i] = (char) (bytes.get() & 0xff);
        if (bytes.hasArray())
            Arrays.fill(bytes.array(), (byte) 0);
        return out;
    }

    /** The SunPKCS11 provider reports the PKCS#11 return value only in the text of some cause. */
    private static SignException tokenFailure(String configPath, Exception e) {
        StringBuilder all = new StringBuilder();
        for (Throwable t = e; t != null; t = t.getCause())
            all.append(t).append('\n');
        String text = all.toString();
        if (text.contains("CKR_PIN_INCORRECT") || text.contains("CKR_PIN_LEN_RANGE"))
            return SignException.passwordRefused("PIN del token incorrecto.", e);
        if (text.contains("CKR_PIN_LOCKED"))
            return new SignException("El PIN del token está bloqueado.", e);
        if (text.contains("CKR_SLOT_ID_INVALID") || text.contains("CKR_TOKEN_NOT_PRESENT")
                || text.contains("CKR_TOKEN_NOT_RECOGNIZED") || text.contains("No slot")
                || text.contains("Token not present"))
            return new SignException("No se encontró el token indicado en " + configPath, e);
        if (text.contains("Library") || text.contains("library") || text.contains("load"))
            return new SignException("No se pudo cargar la biblioteca PKCS#11 indicada en " + configPath, e);
        return new SignException("No se pudo acceder al token indicado en " + configPath + ": ", e.getMessage(), e);
    }

    /**
     * The first private key whose certificate is valid now. A signature made with an expired or
     * not yet valid certificate does not validate: when every key has one such, the first is
     * refused with its dates.
     */
    private static KeyMaterial pick(KeyStore store, char[] keyPassword, Provider provider)
            throws GeneralSecurityException, SignException {
        X509Certificate outOfDate = null;
        for (String alias : Collections.list(store.aliases())) {
            if (!store.isKeyEntry(alias))
                continue;
            Certificate[] certs = store.getCertificateChain(alias);
            if (certs == null || certs.length == 0 || !(certs[0] instanceof X509Certificate))
                continue;
            java.security.Key key = store.getKey(alias, keyPassword);
            if (!(key instanceof PrivateKey))
                continue;
            List<X509Certificate> chain = new ArrayList<>();
            for (Certificate c : Arrays.asList(certs))
                if (c instanceof X509Certificate)
                    chain.add((X509Certificate) c);
            if (isValidNow(chain.get(0)))
                return new KeyMaterial((PrivateKey) key, chain, provider);
            if (outOfDate == null)
                outOfDate = chain.get(0);
        }
        if (outOfDate == null)
            throw new SignException("El almacén de claves no contiene una clave privada con su certificado.");
        throw notValidNow(outOfDate);
    }

    private static boolean isValidNow(X509Certificate cert) {
        try {
            cert.checkValidity(new Date());
            return true;
        } catch (GeneralSecurityException e) {
            return false;
        }
    }

    /** Dates as day-month-year, on this computer's calendar. */
    private static final DateTimeFormatter DAY = DateTimeFormatter.ofPattern("dd-MM-yyyy");

    private static SignException notValidNow(X509Certificate cert) {
        String from = day(cert.getNotBefore()), until = day(cert.getNotAfter());
        if (cert.getNotBefore().after(new Date()))
            return new SignException("El certificado de firma no es válido hasta el " + from + " (vale del " + from
                    + " al " + until + "); no se puede firmar con él todavía.");
        return new SignException("El certificado de firma venció el " + until + " (valió del " + from + " al "
                + until + "); no se puede firmar con él.");
    }

    private static String day(Date date) {
        return DAY.format(date.toInstant().atZone(ZoneId.systemDefault()));
    }
}
