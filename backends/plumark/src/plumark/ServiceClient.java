package plumark;

import backendkit.RunDeadline;
import backendkit.SignException;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.URI;
import java.net.URISyntaxException;
import java.net.UnknownHostException;
import java.net.http.HttpClient;
import java.net.http.HttpConnectTimeoutException;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.net.http.HttpTimeoutException;
import java.nio.ByteBuffer;
import java.nio.channels.UnresolvedAddressException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.time.Duration;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Flow;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLException;
import javax.net.ssl.TrustManagerFactory;

/**
 * One POST to the service. The address must be https, but for the local machine; the server's
 * certificate is checked against the system's trust store; no redirect is followed. One deadline
 * holds for the whole exchange, the answer's body included, and an answer larger than the bound
 * given is refused while it comes, never held whole first.
 */
final class ServiceClient {
    static final int CONNECT_TIMEOUT_SECONDS = 15;
    /** Debian's bundle of the certificate authorities the system trusts. */
    private static final Path SYSTEM_TRUST = Path.of("/etc/ssl/certs/ca-certificates.crt");

    /** What the service answered: the HTTP status and the body. */
    static final class Response {
        final int status;
        final byte[] body;

        Response(int status, byte[] body) {
            this.status = status;
            this.body = body;
        }
    }

    private final URI uri;
    private final RunDeadline deadline;
    private final int timeoutSeconds;

    ServiceClient(String url, RunDeadline deadline) throws SignException {
        this.uri = checkUrl(url);
        this.deadline = deadline;
        this.timeoutSeconds = deadline.seconds;
    }

    /** The address without what it may carry besides the place (a user name, a password). */
    String shownAddress() {
        return uri.getScheme() + "://" + uri.getHost() + (uri.getPort() < 0 ? "" : ":" + uri.getPort())
                + (uri.getRawPath() == null ? "" : uri.getRawPath());
    }

    private static URI checkUrl(String url) throws SignException {
        URI uri;
        try {
            uri = new URI(url.trim());
        } catch (URISyntaxException e) {
            throw new SignException("La dirección del servicio de firma no es válida.");
        }
        String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
        if (uri.getHost() == null || !(scheme.equals("https") || scheme.equals("http")))
            throw new SignException("La dirección del servicio de firma no es válida.");
        if (uri.getRawUserInfo() != null)
            throw new SignException("La dirección del servicio de firma no puede llevar usuario ni clave.");
        // The request carries the credentials: in the clear only to this very machine.
        if (scheme.equals("http") && !isLoopback(uri.getHost()))
            throw new SignException("La dirección del servicio de firma debe usar https: " + uri.getScheme() + "://"
                    + uri.getHost() + (uri.getPort() < 0 ? "" : ":" + uri.getPort()));
        return uri;
    }

    /** "localhost" or a loopback address written out; a name is never looked up for this. */
    private static boolean isLoopback(String host) {
        if (host.equalsIgnoreCase("localhost"))
            return true;
        String literal = host.startsWith("[") && host.endsWith("]") ? host.substring(1, host.length() - 1) : host;
        if (!literal.matches("[0-9.]+") && !literal.contains(":"))
            return false;
        try {
            return InetAddress.getByName(literal).isLoopbackAddress();
        } catch (UnknownHostException e) {
            return false;
        }
    }

    Response post(byte[] json, String otp, long answerLimit) throws SignException {
        // What the run's time limit leaves once the document and the picture are ready.
        long left = deadline.remainingNanos();
        if (left <= 0)
            throw notInTime(null);
        long end = System.nanoTime() + left;
        HttpClient.Builder builder = HttpClient.newBuilder()
                .connectTimeout(Duration.ofNanos(Math.min(TimeUnit.SECONDS.toNanos(CONNECT_TIMEOUT_SECONDS), left)))
                .followRedirects(HttpClient.Redirect.NEVER);
        if (uri.getScheme().equalsIgnoreCase("https"))
            builder.sslContext(systemTrust());
        HttpRequest.Builder request = HttpRequest.newBuilder(uri)
                .timeout(Duration.ofNanos(left))
                .header("Content-Type", "application/json; charset=utf-8")
                .header("Accept", "application/json")
                .POST(HttpRequest.BodyPublishers.ofByteArray(json));
        if (otp != null)
            request.header("OTP", otp);
        CompletableFuture<HttpResponse<byte[]>> pending =
                builder.build().sendAsync(request.build(), new Bounded(answerLimit));
        try {
            HttpResponse<byte[]> response = pending.get(end - System.nanoTime(), TimeUnit.NANOSECONDS);
            return new Response(response.statusCode(), response.body());
        } catch (TimeoutException e) {
            pending.cancel(true);
            throw notInTime(e);
        } catch (ExecutionException e) {
            throw failure(e.getCause());
        } catch (InterruptedException e) {
            pending.cancel(true);
            Thread.currentThread().interrupt();
            throw new SignException("Se interrumpió la comunicación con el servicio de firma.", e);
        }
    }

    private SignException notInTime(Exception e) {
        return new SignException("El servicio de firma no respondió en " + timeoutSeconds + " s.", e);
    }

    /** An answer's body larger than its bound: refused as it arrives. */
    private static final class TooLarge extends IOException {
        private static final long serialVersionUID = 1L;
    }

    /** Named, not a lambda: the first lambda of its kind costs a cold runtime milliseconds. */
    private static final class Bounded implements HttpResponse.BodyHandler<byte[]> {
        private final long limit;

        Bounded(long limit) {
            this.limit = limit;
        }

        @Override
        public HttpResponse.BodySubscriber<byte[]> apply(HttpResponse.ResponseInfo info) {
            return new BoundedBody(info, limit);
        }
    }

    /**
     * Gathers the body up to limit bytes; at the first byte beyond it, or a declared length beyond
     * it, the exchange is cancelled.
     */
    private static final class BoundedBody implements HttpResponse.BodySubscriber<byte[]> {
        private final CompletableFuture<byte[]> result = new CompletableFuture<>();
        private final long limit;
        private final long declared;
        private Flow.Subscription subscription;
        private byte[] bytes;
        private int size;

        BoundedBody(HttpResponse.ResponseInfo info, long limit) {
            this.limit = Math.min(limit, Integer.MAX_VALUE - 16);
            this.declared = info.headers().firstValueAsLong("Content-Length").orElse(-1);
            // Room for what the service says it sends, when that is within the bound.
            bytes = new byte[declared > this.limit ? 0 : (int) Math.min(Math.max(declared, 8192), this.limit)];
        }

        @Override
        public void onSubscribe(Flow.Subscription s) {
            subscription = s;
            // All that comes, as the JDK's own byte-array body does; cancelled once past the bound.
            if (declared > limit)
                refuse();
            else
                s.request(Long.MAX_VALUE);
        }

        @Override
        public void onNext(List<ByteBuffer> items) {
            if (bytes == null) // refused already
                return;
            for (ByteBuffer item : items) {
                int n = item.remaining();
                if (n > limit - size) {
                    refuse();
                    return;
                }
                if (size + n > bytes.length)
                    bytes = Arrays.copyOf(bytes, (int) Math.min(limit, Math.max(size + n, 2L * bytes.length)));
                item.get(bytes, size, n);
                size += n;
            }
        }

        private void refuse() {
            subscription.cancel();
            bytes = null;
            result.completeExceptionally(new TooLarge());
        }

        @Override
        public void onError(Throwable e) {
            result.completeExceptionally(e);
        }

        @Override
        public void onComplete() {
            if (bytes != null)
                result.complete(size == bytes.length ? bytes : Arrays.copyOf(bytes, size));
        }

        @Override
        public CompletionStage<byte[]> getBody() {
            return result;
        }
    }

    /** Why the exchange failed, from the first cause that tells. */
    private SignException failure(Throwable e) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            if (t instanceof TooLarge)
                return new SignException(
                        "La respuesta del servicio de firma es más grande de lo que puede ser el documento firmado.", e);
            if (t instanceof HttpConnectTimeoutException)
                return new SignException("El servicio de firma no aceptó la conexión en "
                        + Math.min(CONNECT_TIMEOUT_SECONDS, timeoutSeconds) + " s: " + shownAddress(), e);
            if (t instanceof HttpTimeoutException)
                return notInTime((Exception) t);
            if (t instanceof SSLException)
                return new SignException("No se pudo establecer una conexión segura con el servicio de firma: "
                        + "su certificado no es de confianza o no corresponde a " + uri.getHost() + ".", e);
            if (t instanceof ConnectException || t instanceof UnresolvedAddressException)
                return new SignException("No se pudo conectar con el servicio de firma: " + shownAddress(), e);
        }
        // The text may quote what the service sent (a status line, a header): screened when shown.
        return new SignException("Falló la comunicación con el servicio de firma: ", e.getMessage(), e);
    }

    /**
     * The authorities the system trusts, read from its own bundle so that the answer does not
     * depend on the Java runtime's copy; the runtime's defaults when the bundle is missing.
     */
    private static SSLContext systemTrust() throws SignException {
        try {
            if (!Files.isRegularFile(SYSTEM_TRUST))
                return SSLContext.getDefault();
            KeyStore store = KeyStore.getInstance(KeyStore.getDefaultType());
            store.load(null, null);
            int n = 0;
            CertificateFactory factory = CertificateFactory.getInstance("X.509");
            for (Certificate cert : factory.generateCertificates(
                         new ByteArrayInputStream(Files.readAllBytes(SYSTEM_TRUST))))
                store.setCertificateEntry("ca" + n++, cert);
            TrustManagerFactory tmf = TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
            tmf.init(store);
            SSLContext context = SSLContext.getInstance("TLS");
            context.init(null, tmf.getTrustManagers(), null);
            return context;
        } catch (IOException | GeneralSecurityException e) {
            throw new SignException("No se pudo leer el almacén de certificados de confianza del sistema.", e);
        }
    }
}
