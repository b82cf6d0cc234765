package backendkit;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;

/**
 * Tells whether a text that comes from elsewhere (a service's answer, a library's exception)
 * holds a secret in any spelling: as given; escaped as JSON, C, Python, Rust or JavaScript
 * would (a backslash before a character, a code point, or a byte in hex or octal: \xc3\xb1,
 * \303\261), as HTML (&ntilde;, &#241;) or as a URL (%C3%B1, %F1, +); any of these over again;
 * in Base64 or hexadecimal (also of a longer text that holds it, such as "user:secret" in an
 * echoed Basic header); broken over lines or spaced out; in another case.
 * Bytes are read as UTF-8 where they are UTF-8 and as Latin-1 where not. Such a text is withheld
 * whole: blotting a spelling out leaves the others, and cutting pieces out of our own texts (a
 * path holding a short one-time password) mangles them for nothing.
 */
public final class SecretGuard {
    /** A text still decoding after this many rounds is taken to hide something. */
    private static final int MAX_ROUNDS = 8;
    /** Base64 or hexadecimal inside Base64 or hexadecimal is looked into this many times over. */
    private static final int MAX_NESTED = 2;

    /** Every secret, each in every form it takes while it is decoded, folded. */
    private final List<String> forms = new ArrayList<>();
    /** Characters in the shortest form: a decoded run shorter than that holds none. */
    private int shortest = Integer.MAX_VALUE;

    /** Secrets that no text shown may hold from now on; null, empty and blank ones are ignored. */
    public void add(String secret) {
        String given = secret == null ? "" : secret;
        List<String> rounds = rounds(given);
        if (rounds == null) // nested deeper than any text is looked into: as given only
            rounds = List.of(compact(given));
        for (String form : rounds) {
            addForm(form);
            // Read with the wrong character set by whoever quotes it: UTF-8 bytes as Latin-1,
            // and Latin-1 bytes as UTF-8.
            char widest = 0;
            for (int i = 0; i < form.length(); i++)
                widest = (char) Math.max(widest, form.charAt(i));
            if (widest >= 0x80)
                addForm(compact(new String(form.getBytes(StandardCharsets.UTF_8), StandardCharsets.ISO_8859_1)));
            if (widest >= 0x80 && widest <= 0xff)
                addForm(compact(Spellings.lenientUtf8(form.getBytes(StandardCharsets.ISO_8859_1))));
        }
    }

    private void addForm(String form) {
        String folded = fold(form);
        if (folded.isEmpty() || forms.contains(folded))
            return;
        forms.add(folded);
        shortest = Math.min(shortest, folded.length());
    }

    /** Whether the text holds any secret given to add(), in any spelling. */
    public boolean holdsSecret(String text) {
        if (text == null || text.isEmpty() || forms.isEmpty())
            return false;
        return holds(text, 0, new HashSet<>());
    }

    /** looked: the decoded runs already looked into, which every round of a text repeats. */
    private boolean holds(String text, int nested, Set<String> looked) {
        // A run decoded from the wrong place, or bytes that are no text, read as noise: a secret
        // in it is looked for as it reads, not through escapes or further runs.
        boolean noise = nested > 0 && Spellings.isNoise(text);
        List<String> rounds = noise ? List.of(compact(text)) : rounds(text);
        if (rounds == null)
            return true;
        for (String round : rounds) {
            String folded = fold(round);
            for (String form : forms)
                if (folded.contains(form))
                    return true;
        }
        if (!noise && nested < MAX_NESTED)
            for (String round : rounds)
                for (String decoded : Spellings.decoded(round, shortest))
                    if (looked.add(decoded) && holds(decoded, nested + 1, looked))
                        return true;
        return false;
    }

    /**
     * The text as it reads after each round of decoding, each without blanks, line breaks or
     * controls, in its own case; null when it is still changing after the last round.
     */
    private static List<String> rounds(String text) {
        List<String> rounds = new ArrayList<>();
        String current = compact(text);
        rounds.add(current);
        for (int i = 0; i < MAX_ROUNDS; i++) {
            if (!Spellings.mayDecode(current))
                return rounds;
            String next = compact(Spellings.decodeOnce(current));
            if (next.equals(current))
                return rounds;
            rounds.add(next);
            current = next;
        }
        return null;
    }

    /** Without anything that does not print (blanks, line breaks, controls, soft hyphens). */
    private static String compact(String text) {
        StringBuilder out = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            int type = Character.getType(c);
            if (Character.isWhitespace(c) || Character.isSpaceChar(c) || type == Character.CONTROL
                    || type == Character.FORMAT)
                continue;
            out.append(c);
        }
        return out.toString();
    }

    /**
     * In one case, after decoding: Base64 tells the cases apart. Not Unicode normalisation: its
     * tables take a cold runtime tens of milliseconds to load.
     */
    private static String fold(String text) {
        return text.toLowerCase(Locale.ROOT);
    }
}
