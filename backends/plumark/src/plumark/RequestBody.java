package plumark;

import com.google.gson.JsonArray;
import com.google.gson.JsonObject;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Base64;
import java.util.HexFormat;

/** The JSON the service takes: the credentials, and the one file with where to sign it. */
final class RequestBody {
    private RequestBody() {
    }

    static byte[] build(Options opt, Outgoing doc, String jwt) throws NoSuchAlgorithmException {
        JsonObject file = new JsonObject();
        file.addProperty("content-type", "application/pdf");
        file.addProperty("content", Base64.getEncoder().encodeToString(doc.pdf));
        file.addProperty("description", Path.of(opt.source).getFileName().toString());
        file.addProperty("checksum", HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(doc.pdf)));
        if (opt.visible)
            file.addProperty("layout", layout(doc, opt.signPage));
        JsonArray files = new JsonArray();
        files.add(file);
        JsonObject body = new JsonObject();
        body.addProperty("api_token_key", opt.apiTokenKey);
        body.addProperty("token", jwt);
        body.add("files", files);
        return body.toString().getBytes(StandardCharsets.UTF_8);
    }

    /**
     * Where the visible signature goes: the rectangle in the page's own coordinates (whole
     * points), the page counted from 1, and the picture.
     */
    static String layout(Outgoing doc, int page) {
        return "<AgileSignerConfig><Application id=\"THIS-CONFIG\"><pdfPassword/><Signature>"
                + "<Visible active=\"true\" layer2=\"false\" label=\"false\" pos=\"1\">"
                + "<llx>" + Math.round(doc.rect.getLowerLeftX()) + "</llx>"
                + "<lly>" + Math.round(doc.rect.getLowerLeftY()) + "</lly>"
                + "<urx>" + Math.round(doc.rect.getUpperRightX()) + "</urx>"
                + "<ury>" + Math.round(doc.rect.getUpperRightY()) + "</ury>"
                + "<page>" + page + "</page>"
                + "<image>BASE64</image>"
                + "<BASE64VALUE>" + Base64.getEncoder().encodeToString(doc.png) + "</BASE64VALUE>"
                + "</Visible></Signature></Application></AgileSignerConfig>";
    }
}
