package quillex;

import backendkit.OptionMap;
import backendkit.ShownRect;
import backendkit.SignException;
import java.util.List;

/** The command line, each option once as "--name=value"; anything else is refused. */
final class Options {
    enum Method { PFX, TOKEN }

    private static final List<String> KNOWN = List.of("input", "output", "method", "pkcs11Conf", "pfxPath",
            "password", "visible", "llx", "lly", "urx", "ury", "signImage", "signPage", "reason", "location",
            "sigField", "certLevel");

    String input;
    String output;
    Method method;
    String keyStore; // the key store file, or the PKCS#11 configuration file
    char[] password;
    boolean visible;
    ShownRect rect;
    String signImage;
    int signPage;
    String reason;
    String location;
    String sigField;
    int certLevel; // 0: an approval signature

    static Options parse(String[] args) throws SignException {
        OptionMap values = OptionMap.parse(args, KNOWN);
        Options o = new Options();
        o.input = values.required("input");
        o.output = values.required("output");
        String method = values.required("method");
        if (method.equals("pfx")) {
            o.method = Method.PFX;
            o.keyStore = values.required("pfxPath");
            refuse(values, "pkcs11Conf");
        } else if (method.equals("token")) {
            o.method = Method.TOKEN;
            o.keyStore = values.required("pkcs11Conf");
            refuse(values, "pfxPath");
        } else {
            throw new SignException("Método de firma no válido: " + method + " (se espera token o pfx).");
        }
        o.password = values.required("password").toCharArray();
        o.visible = values.bool("visible");
        if (o.visible) {
            o.rect = values.rect();
            o.signImage = values.required("signImage");
        }
        o.signPage = values.signPage();
        o.reason = values.get("reason");
        o.location = values.get("location");
        o.sigField = values.get("sigField");
        if (values.has("certLevel")) {
            o.certLevel = values.integer("certLevel");
            if (o.certLevel < 1 || o.certLevel > 3)
                throw new SignException("Nivel de certificación no válido: " + o.certLevel + " (se espera de 1 a 3).");
        }
        return o;
    }

    private static void refuse(OptionMap values, String name) throws SignException {
        if (values.has(name))
            throw new SignException("La opción --" + name + " no corresponde al método de firma elegido.");
    }
}
