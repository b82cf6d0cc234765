package plumark;

import com.google.gson.JsonObject;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.Base64;
import javax.crypto.Mac;
import javax.crypto.spec.SecretKeySpec;

/** The token that authenticates a request: HS256, keyed with the secret key, never stored. */
final class Jwt {
    /** How long the service may take to start on a request. */
    static final long LIFETIME_MINUTES = 5;
    private static final DateTimeFormatter EXPIRATION = DateTimeFormatter.ofPattern("yyyy-MM-dd'T'HH:mm:ss");

    private Jwt() {
    }

    static String make(Options opt, LocalDateTime now) throws GeneralSecurityException {
        JsonObject header = new JsonObject();
        header.addProperty("alg", "HS256");
        header.addProperty("typ", "JWT");
        JsonObject claims = new JsonObject();
        claims.addProperty("entity", opt.entity);
        claims.addProperty("run", opt.run);
        claims.addProperty("purpose", opt.purpose);
        claims.addProperty("expiration", now.plusMinutes(LIFETIME_MINUTES).format(EXPIRATION));
        String signingInput = part(header.toString()) + "." + part(claims.toString());
        Mac mac = Mac.getInstance("HmacSHA256");
        mac.init(new SecretKeySpec(opt.secretKey.getBytes(StandardCharsets.UTF_8), "HmacSHA256"));
        byte[] signature = mac.doFinal(signingInput.getBytes(StandardCharsets.US_ASCII));
        return signingInput + "." + Base64.getUrlEncoder().withoutPadding().encodeToString(signature);
    }

    private static String part(String json) {
        return Base64.getUrlEncoder().withoutPadding().encodeToString(json.getBytes(StandardCharsets.UTF_8));
    }
}
