package plumark;

import backendkit.OptionMap;
import backendkit.ShownRect;
import backendkit.SignException;
import java.util.ArrayList;
import java.util.List;

/** The command line, each option once as "--name=value"; anything else is refused. */
final class Options {
    static final String ATTENDED = "Propósito General";
    static final String UNATTENDED = "Desatendido";
    static final int DEFAULT_TIMEOUT_SECONDS = 120;

    private static final List<String> KNOWN = List.of("sourceFile", "outputFileName", "isSignatureVisible", "llx",
            "lly", "urx", "ury", "signatureImage", "signPage", "reason", "location", "fieldName", "certLevel",
            "addQr", "urlVal", "qrVal", "qrDescr", "entity", "run", "purpose", "otpPassword", "secretKey",
            "apiTokenKey", "apiUrl", "timeout");

    private static final List<String> SECRETS = List.of("otpPassword", "secretKey", "apiTokenKey");

    String source;
    String output;
    boolean visible;
    ShownRect rect;
    String signatureImage;
    int signPage;
    boolean addQr;
    String qrValue; // what the code says
    String qrSubject; // the document's subject, written beside the code
    String validatorUrl; // written beside the code as well
    String entity;
    String run;
    String purpose;
    String otp; // null for unattended signing
    String secretKey;
    String apiTokenKey;
    String apiUrl;
    int timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
    /** What the service cannot carry; each becomes a notice, never a silent loss. */
    final List<String> notCarried = new ArrayList<>();

    /** The values of the options that hold secrets, as given, whether or not the rest parses. */
    static List<String> secretValues(String[] args) {
        return OptionMap.valuesOf(args, SECRETS);
    }

    static Options parse(String[] args) throws SignException {
        OptionMap values = OptionMap.parse(args, KNOWN);
        Options o = new Options();
        o.source = values.required("sourceFile");
        o.output = values.required("outputFileName");
        o.visible = values.bool("isSignatureVisible");
        if (o.visible) {
            o.rect = values.rect();
            o.signatureImage = values.required("signatureImage");
        }
        o.signPage = values.signPage();
        o.addQr = values.has("addQr") && values.bool("addQr");
        if (o.addQr) {
            o.qrValue = values.nonEmpty("qrVal", "el contenido del código QR");
            o.qrSubject = values.required("qrDescr");
            o.validatorUrl = values.required("urlVal");
        }
        o.entity = values.nonEmpty("entity", "la entidad");
        o.run = values.nonEmpty("run", "el RUN del firmante");
        o.purpose = values.required("purpose");
        if (o.purpose.equals(ATTENDED))
            o.otp = otp(values.nonEmpty("otpPassword", "la clave OTP"));
        else if (!o.purpose.equals(UNATTENDED))
            throw new SignException("Propósito no válido: " + o.purpose + " (se espera " + ATTENDED + " o "
                    + UNATTENDED + ").");
        o.secretKey = values.nonEmpty("secretKey", "la clave secreta");
        o.apiTokenKey = values.nonEmpty("apiTokenKey", "la API token key");
        o.apiUrl = values.nonEmpty("apiUrl", "la dirección del servicio de firma");
        if (values.has("timeout")) {
            o.timeoutSeconds = values.integer("timeout");
            if (o.timeoutSeconds < 1 || o.timeoutSeconds > 600)
                throw new SignException("Valor no válido para --timeout: " + o.timeoutSeconds + " (de 1 a 600 s).");
        }

        if (values.get("reason") != null)
            o.notCarried.add("No se aplica el motivo de la firma: el servicio de firma remota no lo admite.");
        if (values.get("location") != null)
            o.notCarried.add("No se aplica el lugar de la firma: el servicio de firma remota no lo admite.");
        if (values.get("fieldName") != null)
            o.notCarried.add("No se aplica el nombre del campo de firma \"" + values.get("fieldName")
                    + "\": el servicio de firma remota lo elige.");
        if (values.get("certLevel") != null)
            o.notCarried.add("No se aplica la certificación del documento (nivel " + values.get("certLevel")
                    + "): el servicio de firma remota no la admite.");
        return o;
    }

    /**
     * The one-time password travels as a header, which carries printable ASCII only: anything
     * else would fail on the way or reach the service altered. Blanks around it are not carried
     * by a header either: they go. The message never repeats the password.
     */
    static String otp(String typed) throws SignException {
        int from = 0, to = typed.length();
        while (from < to && typed.charAt(from) == ' ')
            from++;
        while (to > from && typed.charAt(to - 1) == ' ')
            to--;
        String otp = typed.substring(from, to);
        if (otp.isEmpty())
            throw new SignException("Falta la clave OTP (--otpPassword está en blanco).");
        for (int i = 0; i < otp.length(); i++) {
            char c = otp.charAt(i);
            if (c < 0x20 || c > 0x7e)
                throw new SignException("La clave OTP tiene caracteres que no se pueden enviar al servicio de firma: "
                        + "solo se admiten números, letras sin tilde ni ñ, espacios y signos ASCII.");
        }
        return otp;
    }
}
