package backendkit;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Tells whether a text that comes from elsewhere (a service's answer, a library's exception)
 * holds a secret in any spelling: as given, escaped as JSON (\u00f1, \u00F1, \/), HTML or URL
 * (%C3%B1, +), any of these over again, broken over lines or spaced out, in another case. Such
 * a text is withheld whole: blotting a spelling out leaves the others, and cutting pieces out
 * of our own texts (a path holding a short one-time password) mangles them for nothing.
 */
public final class SecretGuard {
    /** A text still decoding after this many rounds is taken to hide something. */
    private static final int MAX_ROUNDS = 8;

    /** Every secret, each in every form it takes while it is decoded. */
    private final List<String> forms = new ArrayList<>();

    /** Secrets that no text shown may hold from now on; null, empty and blank ones are ignored. */
    public void add(String secret) {
        List<String> rounds = rounds(secret == null ? "" : secret);
        if (rounds == null) // nested deeper than any text is looked into: as given only
            rounds = List.of(compact(secret));
        for (String form : rounds)
            if (!form.isEmpty() && !forms.contains(form))
                forms.add(form);
    }

    /** Whether the text holds any secret given to add(), in any spelling. */
    public boolean holdsSecret(String text) {
        if (text == null || text.isEmpty() || forms.isEmpty())
            return false;
        List<String> rounds = rounds(text);
        if (rounds == null)
            return true;
        for (String round : rounds)
            for (String form : forms)
                if (round.contains(form))
                    return true;
        return false;
    }

    /**
     * The text as it reads after each round of decoding, each without blanks or line breaks and
     * in one case; null when it is still changing after the last round.
     */
    private static List<String> rounds(String text) {
        List<String> rounds = new ArrayList<>();
        String current = compact(text);
        rounds.add(current);
        for (int i = 0; i < MAX_ROUNDS; i++) {
            String next = compact(decodeOnce(current));
            if (next.equals(current))
                return rounds;
            rounds.add(next);
            current = next;
        }
        return null;
    }

    /** Without anything that does not print (blanks, line breaks, controls, soft hyphens), folded. */
    private static String compact(String text) {
        // Not Unicode normalisation: its tables take a cold runtime tens of milliseconds to load.
        String folded = text.toLowerCase(Locale.ROOT);
        StringBuilder out = new StringBuilder(folded.length());
        for (int i = 0; i < folded.length(); i++) {
            char c = folded.charAt(i);
            int type = Character.getType(c);
            if (Character.isWhitespace(c) || Character.isSpaceChar(c) || type == Character.CONTROL
                    || type == Character.FORMAT)
                continue;
            out.append(c);
        }
        return out.toString();
    }

    /** One round: JSON and C escapes, HTML character references, percent-encoding, '+'. */
    private static String decodeOnce(String s) {
        StringBuilder out = new StringBuilder(s.length());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        int i = 0;
        while (i < s.length()) {
            char c = s.charAt(i);
            if (c == '%' && hex(s, i + 1, 2) >= 0) {
                bytes.write(hex(s, i + 1, 2));
                i += 3;
                continue;
            }
            flush(bytes, out);
            if (c == '\\' && i + 1 < s.length()) {
                char e = s.charAt(i + 1);
                if (e == 'u' && hex(s, i + 2, 4) >= 0) { // the case is folded already
                    out.append((char) hex(s, i + 2, 4));
                    i += 6;
                } else if (e == 'x' && hex(s, i + 2, 2) >= 0) {
                    out.append((char) hex(s, i + 2, 2));
                    i += 4;
                } else {
                    out.append(escaped(e));
                    i += 2;
                }
            } else if (c == '&' && entityEnd(s, i) > 0) {
                int end = entityEnd(s, i);
                out.append(entity(s.substring(i + 1, end)));
                i = end + 1;
            } else {
                out.append(c == '+' ? ' ' : c);
                i++;
            }
        }
        flush(bytes, out);
        return out.toString();
    }

    private static char escaped(char e) {
        switch (e) {
        case 'n':
        case 'r':
        case 't':
        case 'b':
        case 'f':
            return ' ';
        default: // \/ \" \\ \' and the like stand for the character itself
            return e;
        }
    }

    /** Percent-encoded bytes gathered so far, read as UTF-8. */
    private static void flush(ByteArrayOutputStream bytes, StringBuilder out) {
        if (bytes.size() == 0)
            return;
        out.append(new String(bytes.toByteArray(), StandardCharsets.UTF_8));
        bytes.reset();
    }

    /** The value of n hex digits at from, or -1. */
    private static int hex(String s, int from, int n) {
        if (from + n > s.length())
            return -1;
        int value = 0;
        for (int i = from; i < from + n; i++) {
            int digit = Character.digit(s.charAt(i), 16);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    /** Where the ';' of a character reference starting at '&' is, or -1. */
    private static int entityEnd(String s, int amp) {
        int end = amp + 1;
        while (end < s.length() && end - amp <= 10 && s.charAt(end) != ';')
            end++;
        if (end >= s.length() || s.charAt(end) != ';')
            return -1;
        return entity(s.substring(amp + 1, end)) == null ? -1 : end;
    }

    private static String entity(String name) {
        try {
            if (name.startsWith("#x") || name.startsWith("#X"))
                return new String(Character.toChars(Integer.parseInt(name.substring(2), 16)));
            if (name.startsWith("#"))
                return new String(Character.toChars(Integer.parseInt(name.substring(1))));
        } catch (IllegalArgumentException e) { // not a number, or no character
            return null;
        }
        switch (name) {
        case "amp":
            return "&";
        case "lt":
            return "<";
        case "gt":
            return ">";
        case "quot":
            return "\"";
        case "apos":
            return "'";
        default:
            return null;
        }
    }
}
