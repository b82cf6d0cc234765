package quillex;

import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The command line: one "--name=value" argument per option, each option at most once.
 * Anything else is refused, so that a misspelt option never goes unnoticed.
 */
final class Options {
    enum Method { PFX, TOKEN }

    /** The rectangle as the user drew it on the page shown, in points, origin bottom left. */
    static final class Rect {
        final double llx, lly, urx, ury;

        Rect(double llx, double lly, double urx, double ury) {
            this.llx = Math.min(llx, urx);
            this.lly = Math.min(lly, ury);
            this.urx = Math.max(llx, urx);
            this.ury = Math.max(lly, ury);
        }

        double width() { return urx - llx; }
        double height() { return ury - lly; }
    }

    private static final List<String> KNOWN = List.of("input", "output", "method", "pkcs11Conf", "pfxPath",
            "password", "visible", "llx", "lly", "urx", "ury", "signImage", "signPage", "reason", "location",
            "sigField", "certLevel");

    String input;
    String output;
    Method method;
    String keyStore; // the key store file, or the PKCS#11 configuration file
    char[] password;
    boolean visible;
    Rect rect;
    String signImage;
    int signPage;
    String reason;
    String location;
    String sigField;
    int certLevel; // 0: an approval signature

    static Options parse(String[] args) throws SignException {
        Map<String, String> values = new HashMap<>();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            int eq = arg.indexOf('=');
            // Never echo a whole argument: it may be a password that lost its option name.
            if (!arg.startsWith("--") || eq < 0)
                throw new SignException("Argumento no reconocido en la posición " + (i + 1) + ".");
            String name = arg.substring(2, eq);
            if (!KNOWN.contains(name))
                throw new SignException("Opción no reconocida: --" + name);
            if (values.put(name, arg.substring(eq + 1)) != null)
                throw new SignException("Opción repetida: --" + name);
        }
        Options o = new Options();
        o.input = required(values, "input");
        o.output = required(values, "output");
        String method = required(values, "method");
        if (method.equals("pfx")) {
            o.method = Method.PFX;
            o.keyStore = required(values, "pfxPath");
            refuse(values, "pkcs11Conf");
        } else if (method.equals("token")) {
            o.method = Method.TOKEN;
            o.keyStore = required(values, "pkcs11Conf");
            refuse(values, "pfxPath");
        } else {
            throw new SignException("Método de firma no válido: " + method + " (se espera token o pfx).");
        }
        o.password = required(values, "password").toCharArray();
        o.visible = bool(values, "visible");
        if (o.visible) {
            o.rect = new Rect(number(values, "llx"), number(values, "lly"), number(values, "urx"),
                    number(values, "ury"));
            o.signImage = required(values, "signImage");
        }
        o.signPage = integer(values, "signPage");
        if (o.signPage < 1)
            throw new SignException("Número de página no válido: " + o.signPage);
        o.reason = values.get("reason");
        o.location = values.get("location");
        o.sigField = values.get("sigField");
        if (values.containsKey("certLevel")) {
            o.certLevel = integer(values, "certLevel");
            if (o.certLevel < 1 || o.certLevel > 3)
                throw new SignException("Nivel de certificación no válido: " + o.certLevel + " (se espera de 1 a 3).");
        }
        return o;
    }

    private static String required(Map<String, String> values, String name) throws SignException {
        String value = values.get(name);
        if (value == null)
            throw new SignException("Falta la opción --" + name);
        return value;
    }

    private static void refuse(Map<String, String> values, String name) throws SignException {
        if (values.containsKey(name))
            throw new SignException("La opción --" + name + " no corresponde al método de firma elegido.");
    }

    private static boolean bool(Map<String, String> values, String name) throws SignException {
        String value = required(values, name);
        if (value.equals("true"))
            return true;
        if (value.equals("false"))
            return false;
        throw new SignException("Valor no válido para --" + name + ": " + value);
    }

    private static int integer(Map<String, String> values, String name) throws SignException {
        String value = required(values, name);
        try {
            return Integer.parseInt(value.trim());
        } catch (NumberFormatException e) {
            throw new SignException("Valor no válido para --" + name + ": " + value);
        }
    }

    private static double number(Map<String, String> values, String name) throws SignException {
        String value = required(values, name);
        try {
            double d = Double.parseDouble(value.trim());
            if (Double.isFinite(d))
                return d;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new SignException("Valor no válido para --" + name + ": " + value);
    }
}
