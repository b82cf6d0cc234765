import backendkit.Report;
import backendkit.SignException;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.net.URLEncoder;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Random;
import java.util.function.Function;

/**
 * What a back end shows of a text from elsewhere. Every secret of a corpus, in every spelling a
 * service, a logger or a web server may quote it in, whole, wrapped and inside longer text, is
 * withheld; texts that hold none (near misses and random ones included) are shown whole with every
 * secret registered. And a failure the back end did not foresee is told in its own words, without
 * Java's names. Each spelling is made here with the JDK's own encoders where it has them, not
 * with the guard's decoders. Prints every case that goes wrong; exit status 1 if any does.
 */
public final class SecretSpellings {
    private static final String WITHHELD = "retenido";
    private static final String[] SECRETS = {"api-token-5e1f0c9a77", "secreto-ñandú-4b8d21", "Contraseña",
            "cla\"ve'simple", "api/token/5e1f", "dominio\\usuario", "704215", "2024", "€uro clave+%41",
            "ÀÉÎÕÜ-ç-<&>"};
    private static final String KEY = "api-token-5e1f0c9a77";
    private static final Map<Character, String> HTML_NAMES = Map.ofEntries(Map.entry('ñ', "ntilde"),
            Map.entry('Ñ', "Ntilde"), Map.entry('ú', "uacute"), Map.entry('À', "Agrave"), Map.entry('É', "Eacute"),
            Map.entry('Î', "Icirc"), Map.entry('Õ', "Otilde"), Map.entry('Ü', "Uuml"), Map.entry('ç', "ccedil"),
            Map.entry('€', "euro"), Map.entry('&', "amp"), Map.entry('<', "lt"), Map.entry('>', "gt"),
            Map.entry('"', "quot"), Map.entry('\'', "apos"));
    /** Spellings, each null for a secret it cannot spell (Latin-1 has no "€"). */
    private static final Map<String, Function<String, String>> SPELLINGS = new LinkedHashMap<>();

    static {
        SPELLINGS.put("as given", s -> s);
        SPELLINGS.put("upper case", s -> s.toUpperCase(Locale.ROOT));
        SPELLINGS.put("JSON, as PHP writes it", s -> escape(s, c -> c == '/' ? "\\/" : c < 0x80 ? json(c) : u4(c)));
        SPELLINGS.put("JSON, every character, upper-case digits",
                s -> escape(s, c -> u4(c).toUpperCase(Locale.ROOT).replace("\\U", "\\u")));
        SPELLINGS.put("JSON of the UTF-8 read as Latin-1",
                s -> escape(new String(utf8(s), StandardCharsets.ISO_8859_1), c -> c < 0x80 ? json(c) : u4(c)));
        SPELLINGS.put("Rust, code points in braces",
                s -> escape(s, c -> c < 0x80 ? json(c) : "\\u{" + Integer.toHexString(c) + "}"));
        SPELLINGS.put("URL, UTF-8", s -> URLEncoder.encode(s, StandardCharsets.UTF_8));
        SPELLINGS.put("URL, every byte", s -> bytes(utf8(s), "%%%02X"));
        SPELLINGS.put("URL, Latin-1", s -> latin1(s) == null ? null : URLEncoder.encode(s, StandardCharsets.ISO_8859_1));
        SPELLINGS.put("HTML, named references",
                s -> escape(s, c -> HTML_NAMES.containsKey(c) ? "&" + HTML_NAMES.get(c) + ";"
                                : c < 0x80                   ? String.valueOf(c)
                                                             : "&#" + (int) c + ";"));
        SPELLINGS.put("HTML, decimal references", s -> escape(s, c -> "&#" + (int) c + ";"));
        SPELLINGS.put("HTML, hex references", s -> escape(s, c -> c < 0x80 ? String.valueOf(c) : "&#x" + hex(c) + ";"));
        SPELLINGS.put("Python bytes, UTF-8", s -> pythonBytes(utf8(s)));
        SPELLINGS.put("Python bytes, Latin-1", s -> latin1(s) == null ? null : pythonBytes(latin1(s)));
        SPELLINGS.put("C octal, UTF-8", s -> octal(utf8(s)));
        SPELLINGS.put("C octal, Latin-1", s -> latin1(s) == null ? null : octal(latin1(s)));
        SPELLINGS.put("every byte \\xHH", s -> bytes(utf8(s), "\\x%02X"));
        SPELLINGS.put("Base64", s -> Base64.getEncoder().encodeToString(utf8(s)));
        SPELLINGS.put("Base64 URL-safe, unpadded", s -> Base64.getUrlEncoder().withoutPadding().encodeToString(utf8(s)));
        SPELLINGS.put("Base64 of Latin-1", s -> latin1(s) == null ? null : Base64.getEncoder().encodeToString(latin1(s)));
        // "key:secret" in a Basic header: keys of 3, 4 and 5 bytes start the secret at each of the
        // three places in a Base64 group.
        for (String key : List.of("abc", "user", KEY.substring(0, 5)))
            SPELLINGS.put("Basic " + key + ":secret",
                    s -> "Authorization: Basic " + Base64.getEncoder().encodeToString(utf8(key + ":" + s)));
        SPELLINGS.put("Basic key:secret", s -> "Basic " + Base64.getEncoder().encodeToString(utf8(KEY + ":" + s)));
        SPELLINGS.put("Base64, percent-encoded in a URL",
                s -> URLEncoder.encode(Base64.getEncoder().encodeToString(utf8(s)), StandardCharsets.UTF_8));
        SPELLINGS.put("Base64 of the JSON", s -> Base64.getEncoder().encodeToString(utf8("{\"clave\":\""
                + escape(s, c -> c < 0x80 ? json(c) : u4(c)) + "\"}")));
        SPELLINGS.put("hex", s -> HexFormat.of().formatHex(utf8(s)));
        SPELLINGS.put("hex, upper case", s -> HexFormat.of().withUpperCase().formatHex(utf8(s)));
        SPELLINGS.put("hex, spaced", s -> HexFormat.ofDelimiter(" ").formatHex(utf8(s)));
        SPELLINGS.put("hex, colons", s -> HexFormat.ofDelimiter(":").withUpperCase().formatHex(utf8(s)));
        SPELLINGS.put("hex of Latin-1", s -> latin1(s) == null ? null : HexFormat.of().formatHex(latin1(s)));
    }

    /** Words of ordinary texts, for the text around a spelling and for random texts. */
    private static final String[] WORDS = {"Solicitud", "no", "válida:", "el", "servicio", "rechazó", "token",
            "Authorization", "header", "HTTP/1.1", "401", "Unauthorized", "firma", "documento", "año", "señal",
            "ERROR", "[main]", "at", "com.example.Api.call", "=", "valor", "x-request-id:", "deadbeef",
            "café", "0x1f", "&amp;", "%20", "\\n", "intentos", "Basic", "Bearer", "{\"error\":", "}"};

    private final List<String> failures = new ArrayList<>();
    private final Random random = new Random(20261215);
    private int checked;

    public static void main(String[] args) throws Exception {
        SecretSpellings test = new SecretSpellings();
        test.everySpellingWithheld();
        test.unrelatedTextsWhole();
        test.unforeseenFailuresInOurWords();
        for (String failure : test.failures)
            System.out.println("FAIL " + failure);
        System.out.println(test.checked + " cases, " + test.failures.size() + " failed");
        System.exit(test.failures.isEmpty() ? 0 : 1);
    }

    /** One report that withholds the secret, for each secret: no other one gets in the way. */
    private static Report reportHiding(String... secrets) {
        Report report = new Report(new PrintStream(new ByteArrayOutputStream(), true, StandardCharsets.UTF_8));
        report.hide(secrets);
        report.withheldAs(WITHHELD);
        return report;
    }

    private void everySpellingWithheld() {
        for (String secret : SECRETS) {
            Report report = reportHiding(secret);
            for (Map.Entry<String, Function<String, String>> spelling : SPELLINGS.entrySet()) {
                String spelled = spelling.getValue().apply(secret);
                if (spelled == null)
                    continue;
                Map<String, String> placed = new LinkedHashMap<>();
                placed.put("whole", spelled);
                int columns = 3 + random.nextInt(18);
                placed.put("wrapped at " + columns, wrapped(spelled, columns));
                placed.put("inside longer text", words(1 + random.nextInt(6)) + " " + spelled + words(random.nextInt(4)));
                for (Map.Entry<String, String> text : placed.entrySet())
                    expect(report, text.getValue(), true, secret + " / " + spelling.getKey() + " / " + text.getKey());
            }
        }
    }

    private void unrelatedTextsWhole() {
        Report report = reportHiding(SECRETS);
        report.hide(KEY + ":" + SECRETS[1]);
        List<String> texts = new ArrayList<>(List.of("Servicio en mantención", "OTP no válido",
                "HTTP/1.1 503 Service Unavailable", "Firma del token no válida",
                "<html><head><title>Error 500 &ndash; Se&ntilde;al perdida</title></head><body><p>&quot;A&ntilde;o "
                        + "fiscal 2025&quot; no est&aacute; disponible &amp; reintente.</p></body></html>",
                "{\"error\":\"Se\\u00f1al no v\\u00e1lida\",\"codigo\":4711}", "b'\\xc3\\xa1rbol' \\303\\241rbol",
                "q=a%C3%B1o+2025&p=%F1%E1", "Fecha: 2025-12-15T08:00:00Z; intentos: 70421; lote 20255",
                "/home/ana/informe_2025_signed.pdf", "Basic " + base64("usuario:otra-clave"),
                "Authorization: Bearer " + base64(KEY.substring(0, 12) + ":secreto-ñandú-4b8d2"),
                "x-request-id: 550e8400-e29b-41d4-a716-446655440000"));
        // Near misses: each secret with its last character changed, in some spellings.
        for (String secret : SECRETS) {
            char last = secret.charAt(secret.length() - 1);
            String near = secret.substring(0, secret.length() - 1) + (char) (last == 'z' ? 'y' : last + 1);
            for (String name : List.of("as given", "JSON, as PHP writes it", "Base64", "hex", "URL, UTF-8"))
                texts.add(SPELLINGS.get(name).apply(near));
        }
        // Random texts: words, numbers, Base64 and hex of random bytes, in lengths that decode to
        // far more bytes than the shortest secret.
        for (int i = 0; i < 300; i++) {
            byte[] bytes = new byte[8 + random.nextInt(300)];
            random.nextBytes(bytes);
            String text;
            switch (i % 4) {
            case 0:
                text = words(3 + random.nextInt(30));
                break;
            case 1:
                text = "Solicitud " + random.nextInt(1_000_000) + " de " + Math.abs(random.nextLong());
                break;
            case 2:
                text = wrapped(Base64.getEncoder().encodeToString(bytes), 76);
                break;
            default:
                text = "sha256=" + HexFormat.of().formatHex(bytes);
                break;
            }
            if (!holdsPlainly(text))
                texts.add(text);
        }
        for (String text : texts)
            expect(report, text, false, "unrelated text");
    }

    /** A random text may well hold a short secret as it is: that one is not unrelated. */
    private static boolean holdsPlainly(String text) {
        String folded = text.toLowerCase(Locale.ROOT);
        for (String secret : SECRETS)
            if (folded.contains(secret.toLowerCase(Locale.ROOT)))
                return true;
        return false;
    }

    private void expect(Report report, String text, boolean withheld, String what) {
        checked++;
        String shown = report.screened(text);
        if (withheld ? !shown.equals(WITHHELD) : !shown.equals(text))
            failures.add((withheld ? "shown: " : "withheld: ") + what + "\n    " + text.replace("\n", "\\n"));
    }

    /** A failure the back end did not foresee, and library texts that name Java's classes. */
    private void unforeseenFailuresInOurWords() {
        Object[][] cases = {
                {new StackOverflowError(), "Error inesperado al firmar."},
                {new NullPointerException("Cannot invoke \"String.length()\" because \"s\" is null"),
                        "Error inesperado al firmar."},
                {new IllegalStateException("secreto-ñandú-4b8d21"), "Error inesperado al firmar."},
                {new SignException("Falló la comunicación con el servicio de firma: ",
                         "java.io.IOException: HTTP/1.1 header parser received no bytes", null),
                        "Falló la comunicación con el servicio de firma: HTTP/1.1 header parser received no bytes"},
                {new SignException("No se pudo firmar el documento: ",
                         "org.bouncycastle.cms.CMSException: exception wrapping content signer", null),
                        "No se pudo firmar el documento: exception wrapping content signer"},
                {new SignException("No se pudo acceder al token: ", "PKCS11Exception: CKR_DEVICE_ERROR", null),
                        "No se pudo acceder al token: CKR_DEVICE_ERROR"},
                {new SignException("Falló la comunicación con el servicio de firma: ", null, null),
                        "Falló la comunicación con el servicio de firma."},
                {new SignException("Falló la comunicación con el servicio de firma: ",
                         "java.net.ProtocolException", null),
                        "Falló la comunicación con el servicio de firma."}};
        for (Object[] c : cases) {
            checked++;
            Throwable thrown = (Throwable) c[0];
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            Report report = new Report(new PrintStream(bytes, true, StandardCharsets.UTF_8));
            report.hide(SECRETS[1]);
            report.run("secretspellings.trace", r -> {
                if (thrown instanceof SignException)
                    throw (SignException) thrown;
                if (thrown instanceof Error)
                    throw (Error) thrown;
                throw (RuntimeException) thrown;
            });
            String output = bytes.toString(StandardCharsets.UTF_8);
            String[] lines = output.trim().split("\n");
            if (!lines[lines.length - 1].equals(c[1]) || output.matches("(?s).*(java|Exception|Error[^ ]).*"))
                failures.add("unforeseen " + thrown.getClass().getSimpleName() + ": " + output);
        }
    }

    private String words(int n) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < n; i++)
            out.append(' ').append(WORDS[random.nextInt(WORDS.length)]);
        return out.toString();
    }

    /** Broken every so many columns, as a log or a mail does, with the next line indented or not. */
    private String wrapped(String text, int columns) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i += columns)
            out.append(i == 0 ? "" : random.nextBoolean() ? "\n" : "\r\n  ")
                    .append(text, i, Math.min(text.length(), i + columns));
        return out.toString();
    }

    private static String escape(String s, Function<Character, String> each) {
        StringBuilder out = new StringBuilder();
        for (char c : s.toCharArray())
            out.append(each.apply(c));
        return out.toString();
    }

    private static String json(char c) {
        return c == '"' ? "\\\"" : c == '\\' ? "\\\\" : String.valueOf(c);
    }

    private static String u4(char c) {
        return String.format("\\u%04x", (int) c);
    }

    private static String hex(char c) {
        return Integer.toHexString(c).toUpperCase(Locale.ROOT);
    }

    private static byte[] utf8(String s) {
        return s.getBytes(StandardCharsets.UTF_8);
    }

    private static String base64(String s) {
        return Base64.getEncoder().encodeToString(utf8(s));
    }

    /** The Latin-1 bytes, or null when the text has a character outside Latin-1. */
    private static byte[] latin1(String s) {
        Charset latin1 = StandardCharsets.ISO_8859_1;
        return latin1.newEncoder().canEncode(s) ? s.getBytes(latin1) : null;
    }

    private static String bytes(byte[] bytes, String format) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes)
            out.append(String.format(format, b & 0xff));
        return out.toString();
    }

    /** As Python's repr() of bytes writes them: b'...' with \\x escapes. */
    private static String pythonBytes(byte[] bytes) {
        return "b" + quoted(bytes, '\'', "\\x%02x");
    }

    /** As C and git quote a name: bytes outside ASCII in octal. */
    private static String octal(byte[] bytes) {
        return quoted(bytes, '"', "\\%03o");
    }

    /** Printable ASCII as it is but for the quote and the backslash, escaped; other bytes in format. */
    private static String quoted(byte[] bytes, char quote, String format) {
        StringBuilder out = new StringBuilder().append(quote);
        for (byte b : bytes) {
            int c = b & 0xff;
            out.append(c == '\\' || c == quote ? "\\" + (char) c
                            : c >= 0x20 && c < 0x7f ? String.valueOf((char) c)
                                                    : String.format(format, c));
        }
        return out.append(quote).toString();
    }
}
