import com.google.gson.JsonArray;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import com.sun.net.httpserver.HttpsConfigurator;
import com.sun.net.httpserver.HttpsServer;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.time.LocalDateTime;
import java.util.Arrays;
import java.util.Base64;
import java.util.Calendar;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;
import javax.crypto.Mac;
import javax.crypto.spec.SecretKeySpec;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.xml.parsers.DocumentBuilderFactory;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSUpdateInfo;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationText;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;
import org.bouncycastle.cert.jcajce.JcaCertStore;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedDataGenerator;
import org.bouncycastle.cms.jcajce.JcaSignerInfoGeneratorBuilder;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;
import org.w3c.dom.Document;

/**
 * A stand-in for the remote signing service, on 127.0.0.1 only. It checks a request the way the
 * service does (API token key, the token's signature, expiry and claims, the one-time password of
 * attended signing, the file's checksum) and signs the PDF with a test certificate where the
 * layout says. The last part of the path picks a misbehaviour:
 *
 *   /firma            a proper answer
 *   /firma/error      an "error" text            /firma/http500     HTTP 500, not JSON
 *   /firma/nojson     HTTP 200, not JSON         /firma/base64      content not Base64
 *   /firma/nopdf      content not a PDF          /firma/otpexpired  otpExpired, though signed
 *   /firma/status     the file's status not OK   /firma/unsigned    the PDF sent, unsigned
 *   /firma/tampered   a byte changed after signing
 *   /firma/appended   bytes added after the signature
 *   /firma/slow/N     the proper answer after N seconds
 *   /firma/stalled    headers at once, then one byte of the body a second, never ending
 *   /firma/endless    headers at once, then a body that never ends, as fast as it goes
 *   /firma/huge       headers that announce a body of 3 GiB, then one byte
 *   /firma/other      another document, validly signed
 *   /firma/rewritten  the document written anew (not appended to), then signed
 *   /firma/otherpage  a visible signature put on another page than the one asked
 *   /firma/annotated  a note added to page 1 in the update that signs
 *   /firma/altered    a mark drawn into page 1 in the update that signs
 *   /firma/echo       a proper answer whose idSolicitud repeats the request's secrets
 *   and the answers of HostileAnswers: documents signed with more changed than the signature, and
 *   one signed by poppler's pdfsig; those of HonestAnswers: other signers and what they add; and
 *   those of ShadowAnswers, which readers read apart
 *
 * Services that quote the request (its API token key and token, the OTP header, and the secret
 * key they know) back in other spellings; all but echo-id answer before checking anything:
 *   /firma/echo-jsonlower  HTTP 401, an error text JSON-escaped again: \u00f1 and \/
 *   /firma/echo-jsonupper  HTTP 401, an error text with every character as \u00F1
 *   /firma/echo-percent    HTTP 401, an error text with every byte percent-encoded
 *   /firma/echo-wrapped    HTTP 401, an error text wrapped at 20 columns
 *   /firma/echo-html       HTTP 401, an HTML page quoting the secret key with named references (&ntilde;)
 *   /firma/echo-bytes      HTTP 401, Python's bytes of the secret key: \xc3\xb1
 *   /firma/echo-basic      HTTP 401, a Basic header of it echoed, in Base64
 *   /firma/echo-id         a proper answer whose idSolicitud quotes them JSON-escaped
 *   /firma/anyotp          a proper answer, whatever the OTP
 * and on RAWPORT, whatever the path, a status line quoting them percent-encoded.
 *
 * java -jar signingservice.jar --pfx=P12 --pfxPassword=.. --apiTokenKey=.. --secretKey=.. --otp=..
 *      --entity=.. --run=.. [--tlsPfx=P12] [--nssKeyDir=DIR] [--keepSent=FILE]
 * With --keepSent, each document received is written to FILE. Prints "PORT n", "RAWPORT n" (and "TLSPORT n" for --tlsPfx) and serves until its standard input
 * closes.
 */
public final class SigningService {
    private static final String ATTENDED = "Propósito General";
    private final Map<String, String> cfg;
    private final PrivateKey key;
    private final List<Certificate> chain;

    private SigningService(Map<String, String> cfg) throws Exception {
        this.cfg = cfg;
        KeyStore store = load(cfg.get("pfx"), cfg.get("pfxPassword"));
        String alias = store.aliases().nextElement();
        key = (PrivateKey) store.getKey(alias, cfg.get("pfxPassword").toCharArray());
        chain = Arrays.asList(store.getCertificateChain(alias));
    }

    public static void main(String[] args) throws Exception {
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.SimpleLog");
        System.setProperty("org.apache.commons.logging.simplelog.defaultlog", "error");
        Map<String, String> cfg = new HashMap<>();
        for (String a : args)
            cfg.put(a.substring(2, a.indexOf('=')), a.substring(a.indexOf('=') + 1));
        SigningService service = new SigningService(cfg);
        InetSocketAddress loopback = new InetSocketAddress(InetAddress.getLoopbackAddress(), 0);
        HttpServer http = HttpServer.create(loopback, 0);
        http.createContext("/", service::handle);
        http.setExecutor(Executors.newCachedThreadPool(SigningService::roomyThread));
        http.start();
        System.out.println("PORT " + http.getAddress().getPort());
        System.out.println("RAWPORT " + service.statusLineEcho(loopback));
        if (cfg.containsKey("tlsPfx")) {
            HttpsServer https = HttpsServer.create(loopback, 0);
            KeyManagerFactory kmf = KeyManagerFactory.getInstance(KeyManagerFactory.getDefaultAlgorithm());
            kmf.init(load(cfg.get("tlsPfx"), cfg.get("pfxPassword")), cfg.get("pfxPassword").toCharArray());
            SSLContext tls = SSLContext.getInstance("TLS");
            tls.init(kmf.getKeyManagers(), null, null);
            https.setHttpsConfigurator(new HttpsConfigurator(tls));
            https.createContext("/", service::handle);
            https.setExecutor(Executors.newCachedThreadPool(SigningService::roomyThread));
            https.start();
            System.out.println("TLSPORT " + https.getAddress().getPort());
        }
        System.out.flush();
        // Ends with the test that started it.
        while (System.in.read() >= 0) {
        }
        System.exit(0);
    }

    /**
     * A thread whose stack holds what PDFBox writes by recursion, a nested answer's array among
     * them; the stack is only reserved until it is used.
     */
    private static Thread roomyThread(Runnable work) {
        return new Thread(null, work, "service", 2L << 30);
    }

    private static KeyStore load(String path, String password) throws Exception {
        KeyStore store = KeyStore.getInstance("PKCS12");
        try (InputStream in = new FileInputStream(path)) {
            store.load(in, password.toCharArray());
        }
        return store;
    }

    private void handle(HttpExchange ex) throws IOException {
        try {
            String[] path = ex.getRequestURI().getPath().split("/");
            String mode = path.length > 2 ? path[2] : "";
            if (mode.equals("slow"))
                Thread.sleep(Long.parseLong(path[3]) * 1000);
            answer(ex, mode);
        } catch (Exception e) {
            send(ex, 500, "text/plain", ("failure: " + e).getBytes(StandardCharsets.UTF_8));
        } finally {
            ex.close();
        }
    }

    private void answer(HttpExchange ex, String mode) throws Exception {
        JsonObject req = JsonParser.parseString(new String(ex.getRequestBody().readAllBytes(), StandardCharsets.UTF_8))
                                 .getAsJsonObject();
        if (mode.startsWith("echo-") && !mode.equals("echo-id")) {
            // Spellings that leave ASCII as it is quote only the secret key, which holds "ñ".
            boolean keyOnly = mode.equals("echo-html") || mode.equals("echo-bytes");
            refuse(ex, 401, echo(mode, keyOnly ? "secretKey=" + cfg.get("secretKey")
                                               : quote(req, ex.getRequestHeaders().getFirst("OTP"))));
            return;
        }
        if (!cfg.get("apiTokenKey").equals(req.get("api_token_key").getAsString())) {
            refuse(ex, 401, "API token key no válida");
            return;
        }
        String claimsProblem = checkToken(req.get("token").getAsString());
        if (claimsProblem != null) {
            refuse(ex, 401, claimsProblem);
            return;
        }
        String purpose = claims(req.get("token").getAsString()).get("purpose").getAsString();
        if (purpose.equals(ATTENDED) && !mode.equals("anyotp") && !cfg.get("otp").equals(ex.getRequestHeaders().getFirst("OTP"))) {
            refuse(ex, 401, "OTP no válido");
            return;
        }
        JsonArray files = req.getAsJsonArray("files");
        JsonObject file = files.get(0).getAsJsonObject();
        byte[] pdf = Base64.getDecoder().decode(file.get("content").getAsString());
        String checksum = HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(pdf));
        if (files.size() != 1 || !"application/pdf".equals(file.get("content-type").getAsString())
                || !checksum.equals(file.get("checksum").getAsString())) {
            refuse(ex, 400, "Archivo o checksum no válido");
            return;
        }
        if (cfg.containsKey("keepSent")) // the tests compare what comes back with what was sent
            Files.write(Path.of(cfg.get("keepSent")), pdf);
        switch (mode) {
        case "error":
            refuse(ex, 200, "Servicio en mantención");
            return;
        case "http500":
            send(ex, 500, "text/html", "<html><body>Internal Server Error</body></html>".getBytes(StandardCharsets.UTF_8));
            return;
        case "nojson":
            send(ex, 200, "text/html", "<html><body>Firmado</body></html>".getBytes(StandardCharsets.UTF_8));
            return;
        case "stalled":
        case "endless":
            neverEnding(ex, mode.equals("stalled"));
            return;
        case "huge": // says so at once, then takes its time
            ex.sendResponseHeaders(200, 3L << 30);
            ex.getResponseBody().write('{');
            ex.getResponseBody().flush();
            Thread.sleep(30000);
            return;
        default:
            break;
        }
        Layout layout = file.has("layout") ? layout(file.get("layout").getAsString()) : null;
        if (mode.equals("otherpage") && layout != null)
            layout.page = layout.page % pageCount(pdf) + 1;
        if (mode.equals("other")) {
            pdf = anotherDocument();
            if (layout != null)
                layout.page = 1;
        }
        if (mode.equals("rewritten"))
            pdf = rewritten(pdf);
        pdf = HostileAnswers.beforeSigning(pdf, mode);
        byte[] signed = mode.equals("unsigned") ? pdf
                : mode.equals("pdfsig")         ? HostileAnswers.pdfsig(pdf, cfg.get("nssKeyDir"))
                : mode.startsWith("itext")
                ? HonestAnswers.itext(pdf, key, chain, layout == null ? null : layout.rect,
                        layout == null ? 1 : layout.page, layout == null ? null : layout.image, mode.equals("itext"))
                : sign(pdf, layout, mode);
        signed = HostileAnswers.afterSigning(signed, mode, chain, content -> cms(content, mode));
        if (ShadowAnswers.MODES.contains(mode))
            signed = ShadowAnswers.rebuild(pdf, signed, mode, content -> cms(new ByteArrayInputStream(content), mode));
        if (mode.equals("tampered"))
            signed[7] ^= 1; // "%PDF-1.x": another version digit, still a PDF, no longer what was signed
        if (mode.equals("appended"))
            signed = concat(signed, "\n% an update after the signature\n".getBytes(StandardCharsets.US_ASCII));
        String content = Base64.getEncoder().encodeToString(signed);
        if (mode.equals("base64"))
            content = "%%" + content.substring(2);
        if (mode.equals("nopdf"))
            content = Base64.getEncoder().encodeToString("no es un PDF".getBytes(StandardCharsets.UTF_8));
        JsonObject out = new JsonObject();
        out.addProperty("content", content);
        out.addProperty("status", mode.equals("status") ? "Documento rechazado por el firmador" : "OK");
        JsonArray outFiles = new JsonArray();
        outFiles.add(out);
        JsonObject metadata = new JsonObject();
        metadata.addProperty("otpExpired", mode.equals("otpexpired"));
        metadata.addProperty("filesSigned", 1);
        metadata.addProperty("signedFailed", 0);
        metadata.addProperty("objectReceived", 1);
        JsonObject body = new JsonObject();
        body.add("files", outFiles);
        body.add("metadata", metadata);
        if (mode.equals("echo")) {
            JsonObject request = new JsonObject();
            request.add("api_token_key", req.get("api_token_key"));
            request.add("token", req.get("token"));
            body.addProperty("idSolicitud", "eco OTP=" + ex.getRequestHeaders().getFirst("OTP") + " clave="
                    + cfg.get("secretKey") + " " + request);
        } else if (mode.equals("echo-id")) {
            body.addProperty("idSolicitud", echo("echo-jsonlower", quote(req, ex.getRequestHeaders().getFirst("OTP"))));
        } else {
            body.addProperty("idSolicitud", 4711);
        }
        send(ex, 200, "application/json", body.toString().getBytes(StandardCharsets.UTF_8));
    }

    /** What an echoing service quotes of a request. */
    private String quote(JsonObject req, String otp) {
        return "api_token_key=" + req.get("api_token_key").getAsString() + "&token=" + req.get("token").getAsString()
                + "&otp=" + otp + "&secretKey=" + cfg.get("secretKey");
    }

    /** The quote as the echo mode spells it. */
    private static String echo(String mode, String quote) {
        StringBuilder out = new StringBuilder("Solicitud no válida: ");
        switch (mode) {
        case "echo-jsonlower": // as PHP's json_encode writes it
            for (char c : quote.toCharArray())
                out.append(c == '/' ? "\\/" : c < 0x80 ? String.valueOf(c) : String.format("\\u%04x", (int) c));
            break;
        case "echo-jsonupper":
            for (char c : quote.toCharArray())
                out.append(String.format("\\u%04X", (int) c));
            break;
        case "echo-percent":
            for (byte b : quote.getBytes(StandardCharsets.UTF_8))
                out.append(String.format("%%%02x", b & 0xff));
            break;
        case "echo-wrapped":
            for (int i = 0; i < quote.length(); i += 20)
                out.append('\n').append(quote, i, Math.min(quote.length(), i + 20));
            break;
        case "echo-html":
            out.insert(0, "<html><body><p>");
            for (char c : quote.toCharArray())
                out.append(c == '&' ? "&amp;" : c == '"' ? "&quot;" : c == 'ñ' ? "&ntilde;" : c == 'ú' ? "&uacute;"
                                : c < 0x80 ? String.valueOf(c) : "&#" + (int) c + ";");
            out.append("</p></body></html>");
            break;
        case "echo-bytes":
            out.append("b'");
            for (byte b : quote.getBytes(StandardCharsets.UTF_8))
                out.append(b >= 0x20 && b < 0x7f && b != '\\' && b != '\'' ? String.valueOf((char) b)
                                                                             : String.format("\\x%02x", b & 0xff));
            out.append('\'');
            break;
        case "echo-basic":
            out.append("Authorization: Basic ").append(Base64.getEncoder().encodeToString(
                    quote.getBytes(StandardCharsets.UTF_8)));
            break;
        default:
            throw new IllegalArgumentException(mode);
        }
        return out.toString();
    }

    /**
     * A listener that reads a request and answers with a status line the client cannot parse,
     * quoting the request percent-encoded (URLEncoder's way); returns its port.
     */
    private int statusLineEcho(InetSocketAddress loopback) throws IOException {
        ServerSocket listener = new ServerSocket();
        listener.bind(loopback);
        Thread thread = new Thread(() -> {
            while (true) {
                try (Socket socket = listener.accept()) {
                    InputStream in = socket.getInputStream();
                    ByteArrayOutputStream head = new ByteArrayOutputStream();
                    while (!head.toString(StandardCharsets.ISO_8859_1).endsWith("\r\n\r\n")) {
                        int b = in.read();
                        if (b < 0)
                            break;
                        head.write(b);
                    }
                    String otp = "", length = "0";
                    for (String line : head.toString(StandardCharsets.ISO_8859_1).split("\r\n")) {
                        String name = line.contains(":") ? line.substring(0, line.indexOf(':')).trim() : "";
                        String value = line.substring(line.indexOf(':') + 1).trim();
                        if (name.equalsIgnoreCase("OTP"))
                            otp = value;
                        if (name.equalsIgnoreCase("Content-Length"))
                            length = value;
                    }
                    JsonObject req = JsonParser.parseString(new String(in.readNBytes(Integer.parseInt(length)),
                                                                    StandardCharsets.UTF_8)).getAsJsonObject();
                    String line = "HTTP/1.1 4O1 " + URLEncoder.encode(quote(req, otp), StandardCharsets.UTF_8);
                    OutputStream out = socket.getOutputStream();
                    out.write((line + "\r\nContent-Length: 0\r\n\r\n").getBytes(StandardCharsets.US_ASCII));
                    out.flush();
                } catch (Exception e) {
                    if (listener.isClosed())
                        return;
                }
            }
        });
        thread.setDaemon(true);
        thread.start();
        return listener.getLocalPort();
    }

    /** Why the token is refused, or null. */
    private String checkToken(String jwt) throws Exception {
        String[] parts = jwt.split("\\.");
        if (parts.length != 3)
            return "Token mal formado";
        JsonObject header = JsonParser.parseString(decode(parts[0])).getAsJsonObject();
        if (!"HS256".equals(header.get("alg").getAsString()) || !"JWT".equals(header.get("typ").getAsString()))
            return "Algoritmo de token no admitido";
        Mac mac = Mac.getInstance("HmacSHA256");
        mac.init(new SecretKeySpec(cfg.get("secretKey").getBytes(StandardCharsets.UTF_8), "HmacSHA256"));
        byte[] expected = mac.doFinal((parts[0] + "." + parts[1]).getBytes(StandardCharsets.US_ASCII));
        if (parts[2].contains("=") || !MessageDigest.isEqual(expected, Base64.getUrlDecoder().decode(parts[2])))
            return "Firma del token no válida";
        JsonObject claims = claims(jwt);
        LocalDateTime expiration = LocalDateTime.parse(claims.get("expiration").getAsString());
        LocalDateTime now = LocalDateTime.now();
        if (expiration.isBefore(now) || expiration.isAfter(now.plusMinutes(30)))
            return "Token expirado";
        if (!cfg.get("entity").equals(claims.get("entity").getAsString())
                || !cfg.get("run").equals(claims.get("run").getAsString()))
            return "Entidad o RUN no autorizados";
        String purpose = claims.get("purpose").getAsString();
        if (!purpose.equals(ATTENDED) && !purpose.equals("Desatendido"))
            return "Propósito no válido";
        return null;
    }

    private static JsonObject claims(String jwt) {
        return JsonParser.parseString(decode(jwt.split("\\.")[1])).getAsJsonObject();
    }

    private static String decode(String part) {
        if (part.contains("="))
            throw new IllegalArgumentException("padded token part");
        return new String(Base64.getUrlDecoder().decode(part), StandardCharsets.UTF_8);
    }

    /** The visible signature's place and picture. */
    private static final class Layout {
        PDRectangle rect;
        int page;
        byte[] image;
    }

    private static Layout layout(String xml) throws Exception {
        DocumentBuilderFactory f = DocumentBuilderFactory.newInstance();
        f.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
        Document d = f.newDocumentBuilder().parse(new ByteArrayInputStream(xml.getBytes(StandardCharsets.UTF_8)));
        if (!"THIS-CONFIG".equals(((org.w3c.dom.Element) d.getElementsByTagName("Application").item(0)).getAttribute("id"))
                || !"BASE64".equals(text(d, "image")))
            throw new IllegalArgumentException("layout");
        Layout l = new Layout();
        float llx = Float.parseFloat(text(d, "llx")), lly = Float.parseFloat(text(d, "lly"));
        l.rect = new PDRectangle(llx, lly, Float.parseFloat(text(d, "urx")) - llx, Float.parseFloat(text(d, "ury")) - lly);
        l.page = Integer.parseInt(text(d, "page"));
        l.image = Base64.getDecoder().decode(text(d, "BASE64VALUE"));
        return l;
    }

    private static String text(Document d, String tag) {
        return d.getElementsByTagName(tag).item(0).getTextContent().trim();
    }

    /** An incremental signature, visible where the layout says, invisible on page 1 without one. */
    private byte[] sign(byte[] pdf, Layout layout, String mode) throws Exception {
        try (PDDocument doc = PDDocument.load(pdf); SignatureOptions options = new SignatureOptions()) {
            PDSignature signature = new PDSignature();
            signature.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            signature.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
            signature.setSignDate(Calendar.getInstance());
            int pageIndex = layout == null ? 0 : layout.page - 1;
            PDPage page = doc.getPage(pageIndex);
            options.setPage(pageIndex);
            options.setPreferredSignatureSize(16384);
            doc.addSignature(signature, content -> cms(content, mode), options);
            // PDFBox leaves the widget of a signature without a visual template off the page. The form
            // as it is: PDFBox's fix-up would give a form without them default resources and appearance.
            PDSignatureField field = (PDSignatureField) doc.getDocumentCatalog().getAcroForm(null).getFields().stream()
                                             .filter(f -> f.getCOSObject().getDictionaryObject(COSName.V)
                                                     == signature.getCOSObject())
                                             .findFirst().orElseThrow();
            PDAnnotationWidget widget = field.getWidgets().get(0);
            widget.setPage(page);
            List<PDAnnotation> annotations = page.getAnnotations();
            annotations.add(widget);
            page.setAnnotations(annotations);
            if (layout != null) {
                widget.setRectangle(layout.rect);
                PDAppearanceStream stream = new PDAppearanceStream(doc);
                stream.setResources(new PDResources());
                stream.setBBox(new PDRectangle(layout.rect.getWidth(), layout.rect.getHeight()));
                PDImageXObject image = PDImageXObject.createFromByteArray(doc, layout.image, "firma");
                try (PDPageContentStream cs = new PDPageContentStream(doc, stream)) {
                    cs.drawImage(image, 0, 0, layout.rect.getWidth(), layout.rect.getHeight());
                }
                PDAppearanceDictionary appearance = new PDAppearanceDictionary();
                appearance.setNormalAppearance(stream);
                widget.setAppearance(appearance);
            }
            for (var node = page.getCOSObject(); node != null;
                    node = node.getCOSDictionary(COSName.PARENT))
                node.setNeedToBeUpdated(true);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            if (mode.equals("annotated") || mode.equals("altered"))
                changeFirstPage(doc, mode.equals("annotated"));
            HonestAnswers.inUpdate(doc, widget, signature, mode);
            HostileAnswers.inUpdate(doc, widget, signature, mode);
            doc.saveIncremental(out);
            return out.toByteArray();
        }
    }

    /** A detached CMS signature of the content, with the mode's algorithm (Bouncy Castle's, for PSS). */
    private byte[] cms(InputStream content, String mode) throws IOException {
        try {
            CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
            gen.addSignerInfoGenerator(new JcaSignerInfoGeneratorBuilder(new JcaDigestCalculatorProviderBuilder().build())
                                               .build(new JcaContentSignerBuilder(HostileAnswers.algorithm(mode))
                                                               .setProvider(BOUNCY_CASTLE)
                                                               .build(key),
                                                       (X509Certificate) chain.get(0)));
            gen.addCertificates(new JcaCertStore(chain));
            return gen.generate(new CMSProcessableByteArray(content.readAllBytes()), false).getEncoded();
        } catch (Exception e) {
            throw new IOException(e);
        }
    }

    private static final java.security.Provider BOUNCY_CASTLE = new org.bouncycastle.jce.provider.BouncyCastleProvider();

    /** In the update that adds the signature: a note on page 1, or a mark drawn into its content. */
    private static void changeFirstPage(PDDocument doc, boolean note) throws IOException {
        PDPage first = doc.getPage(0);
        if (note) {
            PDAnnotationText text = new PDAnnotationText();
            text.setRectangle(new PDRectangle(10, 10, 20, 20));
            text.setContents("Revisado");
            List<PDAnnotation> annotations = first.getAnnotations();
            annotations.add(text);
            first.setAnnotations(annotations);
        } else {
            try (PDPageContentStream cs = new PDPageContentStream(doc, first, PDPageContentStream.AppendMode.APPEND, true)) {
                cs.addRect(10, 10, 20, 20);
                cs.fill();
            }
            COSBase contents = first.getCOSObject().getDictionaryObject(COSName.CONTENTS);
            if (contents instanceof COSUpdateInfo)
                ((COSUpdateInfo) contents).setNeedToBeUpdated(true);
        }
        for (var node = first.getCOSObject(); node != null; node = node.getCOSDictionary(COSName.PARENT))
            node.setNeedToBeUpdated(true);
    }

    /** Headers at once, then a JSON body begun and never finished. */
    private static void neverEnding(HttpExchange ex, boolean slowly) throws Exception {
        ex.getResponseHeaders().set("Content-Type", "application/json");
        ex.sendResponseHeaders(200, 0);
        OutputStream out = ex.getResponseBody();
        out.write("{\"files\":[{\"status\":\"OK\",\"content\":\"".getBytes(StandardCharsets.US_ASCII));
        out.flush();
        byte[] chunk = new byte[slowly ? 1 : 1 << 16];
        Arrays.fill(chunk, (byte) 'A');
        // Until the client goes away (the write fails) or, at the latest, a few minutes or 4 GiB on.
        for (long i = 0; i < (slowly ? 300 : 1L << 16); i++) {
            if (slowly)
                Thread.sleep(1000);
            out.write(chunk);
            out.flush();
        }
    }

    private static int pageCount(byte[] pdf) throws IOException {
        try (PDDocument doc = PDDocument.load(pdf)) {
            return doc.getNumberOfPages();
        }
    }

    /** Someone else's one-page document. */
    private static byte[] anotherDocument() throws IOException {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.addRect(100, 100, 200, 50);
                cs.fill();
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    /** The same document saved whole, as a service that rebuilds the file would. */
    private static byte[] rewritten(byte[] pdf) throws IOException {
        try (PDDocument doc = PDDocument.load(pdf)) {
            doc.getDocumentInformation().setProducer("Servicio de Firma de Prueba");
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    private static byte[] concat(byte[] a, byte[] b) {
        byte[] c = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, c, a.length, b.length);
        return c;
    }

    private static void refuse(HttpExchange ex, int status, String error) throws IOException {
        JsonObject body = new JsonObject();
        body.addProperty("error", error);
        send(ex, status, "application/json", body.toString().getBytes(StandardCharsets.UTF_8));
    }

    private static void send(HttpExchange ex, int status, String type, byte[] body) throws IOException {
        ex.getResponseHeaders().set("Content-Type", type);
        ex.sendResponseHeaders(status, body.length);
        try (OutputStream out = ex.getResponseBody()) {
            out.write(body);
        }
    }
}
