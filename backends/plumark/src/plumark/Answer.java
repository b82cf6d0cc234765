package plumark;

import backendkit.Report;
import backendkit.SignException;
import com.google.gson.Gson;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParseException;
import com.google.gson.stream.JsonReader;
import com.google.gson.stream.JsonToken;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.Base64;

/**
 * The service's answer, read strictly: anything but a JSON answer that carries exactly one file
 * whose status is "OK" and whose content is a PDF in Base64 is a failure. A text that comes from
 * the service is shown only when it holds no secret of the request.
 */
final class Answer {
    /** Room for what a signature adds: the CMS with its certificates, a timestamp, validation data. */
    private static final long SIGNATURE_ROOM = 4L << 20;
    private static final long ENVELOPE_ROOM = 64L << 10;

    final byte[] pdf;
    final String requestId; // null when the service gave none

    private Answer(byte[] pdf, String requestId) {
        this.pdf = pdf;
        this.requestId = requestId;
    }

    /**
     * The largest answer that can carry the signed document: the document sent, twice over should
     * the service rewrite it, the picture (which the service may store less packed than as PNG)
     * and the signature, in Base64 inside the JSON.
     */
    static long limit(Outgoing sent) {
        long pdf = 2L * sent.pdf.length + 4L * (sent.png == null ? 0 : sent.png.length) + SIGNATURE_ROOM;
        return pdf / 3 * 4 + 4 + ENVELOPE_ROOM;
    }

    static Answer read(ServiceClient.Response response, Report report) throws SignException {
        JsonObject json = parse(response.body);
        String error = json == null ? null : text(json.get("error"));
        if (response.status < 200 || response.status > 299)
            throw new SignException("El servicio de firma respondió con el error HTTP " + response.status
                    + (error == null || error.isEmpty() ? "." : ": " + shown(error, report)));
        if (json == null)
            throw new SignException("La respuesta del servicio de firma no es JSON válido.");
        if (error != null && !error.isEmpty())
            throw new SignException("El servicio de firma rechazó la solicitud: " + shown(error, report));
        JsonObject metadata = object(json.get("metadata"));
        if (metadata != null && isTrue(metadata.get("otpExpired")))
            throw new SignException("La clave OTP expiró o no es válida: pida una nueva y firme otra vez.");
        JsonElement list = json.get("files");
        JsonArray files = list != null && list.isJsonArray() ? list.getAsJsonArray() : null;
        if (files == null || files.size() != 1 || object(files.get(0)) == null)
            throw new SignException("La respuesta del servicio de firma no trae el documento firmado.");
        JsonObject file = object(files.get(0));
        String status = text(file.get("status"));
        if (!"OK".equals(status))
            throw new SignException("El servicio de firma no firmó el documento: "
                    + (status == null || status.isEmpty() ? "sin motivo" : shown(status, report)));
        String content = text(file.get("content"));
        byte[] pdf;
        try {
            pdf = Base64.getDecoder().decode(content == null ? "" : content.replaceAll("[\\s]", ""));
        } catch (IllegalArgumentException e) {
            throw new SignException("El documento que devolvió el servicio de firma no está en Base64 válido.");
        }
        if (pdf.length < 5 || !new String(pdf, 0, 5, StandardCharsets.ISO_8859_1).equals("%PDF-"))
            throw new SignException("Lo que devolvió el servicio de firma no es un documento PDF.");
        String requestId = text(json.get("idSolicitud"));
        return new Answer(pdf, requestId == null ? null : shown(requestId, report));
    }

    /** The answer as a JSON object, or null when it is not one (strict JSON, nothing after it). */
    private static JsonObject parse(byte[] body) {
        try (JsonReader reader =
                        new JsonReader(new InputStreamReader(new ByteArrayInputStream(body), StandardCharsets.UTF_8))) {
            JsonElement root = new Gson().getAdapter(JsonElement.class).read(reader);
            if (reader.peek() != JsonToken.END_DOCUMENT)
                return null;
            return root != null && root.isJsonObject() ? root.getAsJsonObject() : null;
        } catch (IOException | JsonParseException | IllegalStateException e) {
            return null;
        }
    }

    private static JsonObject object(JsonElement e) {
        return e != null && e.isJsonObject() ? e.getAsJsonObject() : null;
    }

    private static String text(JsonElement e) {
        return e != null && e.isJsonPrimitive() ? e.getAsString() : null;
    }

    private static boolean isTrue(JsonElement e) {
        return e != null && e.isJsonPrimitive()
                && (e.getAsJsonPrimitive().isBoolean() ? e.getAsBoolean() : "true".equalsIgnoreCase(e.getAsString()));
    }

    /** A text of the service's, short, on one line; withheld whole when it holds a secret. */
    private static String shown(String text, Report report) {
        return report.shown(text);
    }
}
