package backendkit;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * For the secret guard, the ways a text is spelled in another, undone: one round of the escapes
 * that quote it (JSON, C, Python, Rust and JavaScript escapes, HTML character references,
 * percent-encoding and '+'), and the runs that may be Base64 or hexadecimal, decoded. What comes
 * out is only looked at, never shown. One class: each one more costs a cold runtime a millisecond
 * or two to load, on every run.
 */
final class Spellings {
    private Spellings() {
    }

    /**
     * Whether more than one character in eight is a control that is no line break or tab: what
     * Base64 or hexadecimal decodes to from the wrong place, or bytes that were never text.
     */
    static boolean isNoise(String s) {
        int controls = 0;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' || c >= 0x7f && c < 0xa0)
                controls++;
        }
        return controls * 8 > s.length();
    }

    /** Whether decodeOnce() may change the text: most texts hold no escape at all. */
    static boolean mayDecode(String s) {
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '%' || c == '\\' || c == '&' || c == '+')
                return true;
        }
        return false;
    }

    static String decodeOnce(String s) {
        StringBuilder out = new StringBuilder(s.length());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        int i = 0;
        while (i < s.length()) {
            // Escaped bytes (%C3%B1, \xc3\xb1, \303\261) gather until something else comes.
            int escaped = byteEscape(s, i);
            if (escaped > 0) {
                bytes.write(byteValue(s, i));
                i += escaped;
                continue;
            }
            if (bytes.size() > 0) {
                out.append(lenientUtf8(bytes.toByteArray()));
                bytes.reset();
            }
            char c = s.charAt(i);
            if (c == '\\' && i + 1 < s.length()) {
                i = backslash(s, i, out);
            } else if (c == '&') {
                i = reference(s, i, out);
            } else {
                out.append(c == '+' ? ' ' : c);
                i++;
            }
        }
        if (bytes.size() > 0)
            out.append(lenientUtf8(bytes.toByteArray()));
        return out.toString();
    }

    /** How long the byte escape at i is (%HH, \xHH, \NNN in octal), or 0. */
    private static int byteEscape(String s, int i) {
        char c = s.charAt(i);
        if (c == '%' && hex(s, i + 1, 2) >= 0)
            return 3;
        if (c != '\\' || i + 1 >= s.length())
            return 0;
        char e = s.charAt(i + 1);
        if ((e == 'x' || e == 'X') && hex(s, i + 2, 2) >= 0)
            return 4;
        if (e >= '0' && e <= '3' && octal(s, i + 2) && octal(s, i + 3))
            return 4;
        return 0;
    }

    private static int byteValue(String s, int i) {
        if (s.charAt(i) == '%')
            return hex(s, i + 1, 2);
        if (s.charAt(i + 1) == 'x' || s.charAt(i + 1) == 'X')
            return hex(s, i + 2, 2);
        return (s.charAt(i + 1) - '0') * 64 + (s.charAt(i + 2) - '0') * 8 + (s.charAt(i + 3) - '0');
    }

    private static boolean octal(String s, int i) {
        return i < s.length() && s.charAt(i) >= '0' && s.charAt(i) <= '7';
    }

    /** The escape at the backslash at i appended; returns where the text goes on. */
    private static int backslash(String s, int i, StringBuilder out) {
        char e = s.charAt(i + 1);
        if (e == 'u' && i + 2 < s.length() && s.charAt(i + 2) == '{') { // Rust's and JavaScript's code points, in braces
            int close = s.indexOf('}', i + 3);
            int value = close > i + 3 && close <= i + 9 ? hex(s, i + 3, close - i - 3) : -1;
            if (Character.isValidCodePoint(value)) {
                out.appendCodePoint(value);
                return close + 1;
            }
        }
        if (e == 'U' && Character.isValidCodePoint(hex(s, i + 2, 8))) { // Python's eight digits
            out.appendCodePoint(hex(s, i + 2, 8));
            return i + 10;
        }
        if ((e == 'u' || e == 'U') && hex(s, i + 2, 4) >= 0) {
            out.append((char) hex(s, i + 2, 4));
            return i + 6;
        }
        switch (e) {
        case 'n':
        case 'r':
        case 't':
        case 'b':
        case 'f':
            out.append(' ');
            break;
        default: // \/ \" \\ \' and the like stand for the character itself
            out.append(e);
        }
        return i + 2;
    }

    /** The character reference at the '&' at i appended; returns where the text goes on. */
    private static int reference(String s, int i, StringBuilder out) {
        int end = i + 1;
        boolean numeric = end < s.length() && s.charAt(end) == '#';
        if (numeric)
            end++;
        boolean hexadecimal = numeric && end < s.length() && (s.charAt(end) == 'x' || s.charAt(end) == 'X');
        if (hexadecimal)
            end++;
        int start = end;
        while (end < s.length() && end - start < 8 && s.charAt(end) < 0x80
                && (numeric ? Character.digit(s.charAt(end), hexadecimal ? 16 : 10) >= 0
                            : Character.isLetterOrDigit(s.charAt(end))))
            end++;
        String name = s.substring(start, end);
        boolean closed = end < s.length() && s.charAt(end) == ';';
        if (numeric) {
            int value = name.isEmpty() ? -1 : number(name, hexadecimal ? 16 : 10);
            if (Character.isValidCodePoint(value)) {
                out.appendCodePoint(value);
                return closed ? end + 1 : end;
            }
        } else if (closed && htmlName(name) != null) {
            out.append(htmlName(name));
            return end + 1;
        } else if (!closed) {
            // Without the ';' too, as browsers read the old names: the longest name that fits.
            for (int n = name.length(); n >= 2; n--) {
                String character = htmlName(name.substring(0, n));
                if (character != null) {
                    out.append(character);
                    return start + n;
                }
            }
        }
        out.append('&');
        return i + 1;
    }

    private static int number(String digits, int radix) {
        int value = 0;
        for (int k = 0; k < digits.length(); k++) {
            int digit = Character.digit(digits.charAt(k), radix);
            if (digit < 0 || value > 0x10ffff)
                return -1;
            value = value * radix + digit;
        }
        return value;
    }

    /** The value of n hex digits at from, or -1. */
    static int hex(String s, int from, int n) {
        if (from < 0 || from + n > s.length())
            return -1;
        long value = 0;
        for (int i = from; i < from + n; i++) {
            int digit = hexDigit(s.charAt(i));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value > Integer.MAX_VALUE ? -1 : (int) value;
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** Bytes as UTF-8 where they are UTF-8, and each other byte as the Latin-1 character it is. */
    static String lenientUtf8(byte[] b) {
        return lenientUtf8(b, b.length);
    }

    static String lenientUtf8(byte[] b, int n) {
        StringBuilder out = new StringBuilder(n);
        int i = 0;
        while (i < n) {
            int c = b[i] & 0xff;
            int length = c < 0xc2 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf5 ? 4 : 1;
            int code = length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
            boolean whole = length > 1 && i + length <= n;
            for (int k = 1; whole && k < length; k++) {
                int next = b[i + k] & 0xff;
                whole = (next & 0xc0) == 0x80;
                code = code << 6 | next & 0x3f;
            }
            // Neither a longer form than needed, nor a surrogate, nor beyond Unicode.
            whole = whole
                    && (length == 2 || length == 3 && code >= 0x800 && (code < 0xd800 || code > 0xdfff)
                            || length == 4 && code >= 0x10000 && code <= 0x10ffff);
            if (whole) {
                out.appendCodePoint(code);
                i += length;
            } else {
                out.append((char) c);
                i++;
            }
        }
        return out.toString();
    }

    /**
     * The runs of the text that may be Base64 (standard or URL-safe, padded or not) or hexadecimal
     * (in either case, its bytes run together or parted by ':' or '-'), decoded, when long enough
     * to hold a text of shortest characters. A secret may sit anywhere in what was encoded
     * ("user:secret" in a Basic header), and the encoded text anywhere in the run once blanks are
     * gone ("Basic" glued to it): each run is decoded from each of its first four characters (two
     * for hexadecimal), so that one of them starts where the encoding does.
     */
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
        return lenientUtf8(out, n);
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
            if (hexDigit(c) >= 0) {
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
            out[k] = (byte) (hexDigit(digits.charAt(from + 2 * k)) << 4
                    | hexDigit(digits.charAt(from + 2 * k + 1)));
        return lenientUtf8(out);
    }

    /**
     * HTML's names for the Latin-1 characters from the no-break space on, in order, which is what
     * error pages use; folded, since the guard compares texts in one case.
     */
    private static final String LATIN1_NAMES = " nbsp iexcl cent pound curren yen brvbar sect uml copy ordf "
            + "laquo not shy reg macr deg plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 "
            + "frac12 frac34 iquest agrave aacute acirc atilde auml aring aelig ccedil egrave eacute ecirc euml "
            + "igrave iacute icirc iuml eth ntilde ograve oacute ocirc otilde ouml times oslash ugrave uacute "
            + "ucirc uuml yacute thorn szlig ";
    /** And a few more names, each with its character. */
    private static final String OTHER_NAMES = " quot\" amp& lt< gt> apos' euro€ ndash– mdash— lsquo‘ rsquo’ "
            + "ldquo“ rdquo” hellip… divide÷ yumlÿ ";

    /** The character an HTML name stands for, or null. */
    private static String htmlName(String name) {
        String key = " " + name.toLowerCase(Locale.ROOT);
        int at = LATIN1_NAMES.indexOf(key + " ");
        if (at >= 0) {
            int index = 0;
            for (int k = 0; k < at; k++)
                if (LATIN1_NAMES.charAt(k) == ' ')
                    index++;
            return String.valueOf((char) (0xa0 + index));
        }
        at = OTHER_NAMES.indexOf(key);
        if (at < 0 || at + key.length() + 1 >= OTHER_NAMES.length())
            return null;
        char c = OTHER_NAMES.charAt(at + key.length());
        return Character.isLetterOrDigit(c) && c < 0x80 ? null : String.valueOf(c);
    }
}
