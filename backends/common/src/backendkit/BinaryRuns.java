package backendkit;

import java.util.ArrayList;
import java.util.List;

/**
 * The runs of a text that may be Base64 (standard or URL-safe, padded or not) or hexadecimal (in
 * either case, its bytes run together or parted by ':' or '-'), decoded, for the secret guard.
 * A secret may sit anywhere in what was encoded ("user:secret" in a Basic header), and the
 * encoded text anywhere in the run once blanks are gone ("Basic" glued to it): each run is
 * decoded from each of its first four characters (two for hexadecimal), so that one of them
 * starts where the encoding does.
 */
final class BinaryRuns {
    private BinaryRuns() {
    }

    /** The decoded runs that may hold a text of at least shortest characters. */
    static List<String> decoded(String text, int shortest) {
        List<String> found = new ArrayList<>();
        // A character takes at least one byte: 4 Base64 characters carry 3 bytes, 2 hex digits one.
        base64(text, shortest + (shortest + 2) / 3, found);
        hexadecimal(text, 2 * shortest, found);
        return found;
    }

    private static void base64(String text, int least, List<String> found) {
        int i = 0;
        while (i < text.length()) {
            if (sextet(text.charAt(i)) < 0) {
                i++;
                continue;
            }
            int end = i;
            while (end < text.length() && sextet(text.charAt(end)) >= 0)
                end++;
            for (int shift = 0; shift < 4 && end - i - shift >= least; shift++)
                found.add(fromBase64(text, i + shift, end));
            i = end;
        }
    }

    private static String fromBase64(String text, int from, int end) {
        byte[] out = new byte[(end - from) * 3 / 4];
        int n = 0, bits = 0, held = 0;
        for (int i = from; i < end; i++) {
            bits = bits << 6 | sextet(text.charAt(i));
            held += 6;
            if (held >= 8) {
                held -= 8;
                out[n++] = (byte) (bits >> held);
            }
        }
        return Unescapes.lenientUtf8(out, n);
    }

    private static int sextet(char c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        return -1;
    }

    private static void hexadecimal(String text, int least, List<String> found) {
        StringBuilder digits = new StringBuilder();
        for (int i = 0; i <= text.length(); i++) {
            char c = i < text.length() ? text.charAt(i) : ' ';
            if (Unescapes.hexDigit(c) >= 0) {
                digits.append(c);
            } else if (c != ':' && c != '-') {
                for (int shift = 0; shift < 2 && digits.length() - shift >= least; shift++)
                    found.add(fromHex(digits, shift));
                digits.setLength(0);
            }
        }
    }

    private static String fromHex(CharSequence digits, int from) {
        byte[] out = new byte[(digits.length() - from) / 2];
        for (int k = 0; k < out.length; k++)
            out[k] = (byte) (Unescapes.hexDigit(digits.charAt(from + 2 * k)) << 4
                    | Unescapes.hexDigit(digits.charAt(from + 2 * k + 1)));
        return Unescapes.lenientUtf8(out);
    }
}
