package backendkit;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The command line: one "--name=value" argument per option, each option at most once. Anything
 * else is refused, so that a misspelt option never goes unnoticed.
 */
public final class OptionMap {
    private final Map<String, String> values = new HashMap<>();

    private OptionMap() {
    }

    public static OptionMap parse(String[] args, List<String> known) throws SignException {
        OptionMap map = new OptionMap();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            int eq = arg.indexOf('=');
            // Never echo a whole argument: it may be a password that lost its option name.
            if (!arg.startsWith("--") || eq < 0)
                throw new SignException("Argumento no reconocido en la posición " + (i + 1) + ".");
            String name = arg.substring(2, eq);
            if (!known.contains(name))
                throw new SignException("Opción no reconocida: --" + name);
            if (map.values.put(name, arg.substring(eq + 1)) != null)
                throw new SignException("Opción repetida: --" + name);
        }
        return map;
    }

    /** The values given to the options named, as given, whether or not the rest parses. */
    public static List<String> valuesOf(String[] args, List<String> names) {
        List<String> found = new ArrayList<>();
        for (String arg : args)
            for (String name : names)
                if (arg.startsWith("--" + name + "="))
                    found.add(arg.substring(name.length() + 3));
        return found;
    }

    public boolean has(String name) {
        return values.containsKey(name);
    }

    /** The value, or null when the option was not given. */
    public String get(String name) {
        return values.get(name);
    }

    public String required(String name) throws SignException {
        String value = values.get(name);
        if (value == null)
            throw new SignException("Falta la opción --" + name);
        return value;
    }

    /** A value that must be given and must not be empty; secret values are never echoed. */
    public String nonEmpty(String name, String what) throws SignException {
        String value = required(name);
        if (value.isEmpty())
            throw new SignException("Falta " + what + " (--" + name + " está vacía).");
        return value;
    }

    public boolean bool(String name) throws SignException {
        String value = required(name);
        if (value.equals("true"))
            return true;
        if (value.equals("false"))
            return false;
        throw new SignException("Valor no válido para --" + name + ": " + value);
    }

    public int integer(String name) throws SignException {
        String value = required(name);
        try {
            return Integer.parseInt(value.trim());
        } catch (NumberFormatException e) {
            throw new SignException("Valor no válido para --" + name + ": " + value);
        }
    }

    public double number(String name) throws SignException {
        String value = required(name);
        try {
            double d = Double.parseDouble(value.trim());
            if (Double.isFinite(d))
                return d;
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new SignException("Valor no válido para --" + name + ": " + value);
    }

    /** The rectangle of a visible signature, from --llx, --lly, --urx and --ury. */
    public ShownRect rect() throws SignException {
        return new ShownRect(number("llx"), number("lly"), number("urx"), number("ury"));
    }

    /** The page to sign, 1 or more. */
    public int signPage() throws SignException {
        int page = integer("signPage");
        if (page < 1)
            throw new SignException("Número de página no válido: " + page);
        return page;
    }
}
