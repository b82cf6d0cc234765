package plumark;

import java.nio.charset.StandardCharsets;
import java.util.Collections;
import java.util.HashSet;
import java.util.IdentityHashMap;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSString;

/**
 * What a viewer draws of a form's fields from the form's defaults. A widget with no normal
 * appearance of its own, or any widget while the form asks for appearances to be made
 * (/NeedAppearances), is drawn by the viewer from its default appearance (/DA: the field's, else
 * the form's) and the fonts that names in the form's default resources (/DR).
 */
final class FormDrawing {
    private static final int MAX_DEPTH = 64;
    private static final COSName NEED_APPEARANCES = COSName.getPDFName("NeedAppearances");

    /** Some widget the viewer draws takes the form's default appearance: it has none of its own. */
    final boolean takesFormAppearance;
    /** The viewer draws some widget. */
    final boolean viewerDraws;
    private boolean anyDrawn, noOwnAppearance, unsure;
    private final boolean needAppearances;
    /** Every name the document's default appearances mention. */
    private final Set<COSName> named = new HashSet<>();

    /** sent: the form as sent; signed: the answer's (whose /NeedAppearances counts too). */
    FormDrawing(COSDictionary sent, COSDictionary signed) {
        needAppearances = isTrue(sent, NEED_APPEARANCES) || isTrue(signed, NEED_APPEARANCES);
        names(sent.getItem(COSName.DA));
        COSBase fields = resolve(sent.getItem(COSName.FIELDS));
        if (fields instanceof COSArray)
            walk((COSArray) fields, false, 0, Collections.newSetFromMap(new IdentityHashMap<>()));
        takesFormAppearance = noOwnAppearance;
        viewerDraws = anyDrawn;
    }

    /** Whether an entry new in the default resources would change how a field is drawn. */
    boolean picksUp(COSName kind, COSName name) {
        return viewerDraws && (unsure || kind.equals(COSName.ENCODING) || named.contains(name));
    }

    /** hasDa: a field above gives its widgets a default appearance. */
    private void walk(COSArray kids, boolean hasDa, int depth, Set<COSDictionary> seen) {
        if (depth > MAX_DEPTH) // a loop or a tree too deep to be a form
            return;
        for (COSBase entry : kids) {
            COSBase node = resolve(entry);
            if (!(node instanceof COSDictionary) || !seen.add((COSDictionary) node))
                continue;
            COSDictionary dict = (COSDictionary) node;
            boolean own = names(dict.getItem(COSName.DA)) || hasDa;
            if (COSName.WIDGET.equals(resolve(dict.getItem(COSName.SUBTYPE))) && viewerDraws(dict)) {
                anyDrawn = true;
                noOwnAppearance |= !own;
            }
            COSBase below = resolve(dict.getItem(COSName.KIDS));
            if (below instanceof COSArray)
                walk((COSArray) below, own, depth + 1, seen);
        }
    }

    private boolean viewerDraws(COSDictionary widget) {
        COSBase appearance = resolve(widget.getItem(COSName.AP));
        return needAppearances || !(appearance instanceof COSDictionary)
                || resolve(((COSDictionary) appearance).getItem(COSName.N)) == null;
    }

    /** Gathers the names a default appearance mentions; whether there is one. */
    private boolean names(COSBase da) {
        da = resolve(da);
        if (!(da instanceof COSString))
            return false;
        byte[] text = ((COSString) da).getBytes();
        for (int i = 0; i < text.length; i++) {
            if (text[i] != '/')
                continue;
            StringBuilder name = new StringBuilder();
            int j = i + 1;
            for (; j < text.length && !ends(text[j]); j++) {
                if (text[j] == '#' && j + 2 < text.length && hex(text[j + 1]) >= 0 && hex(text[j + 2]) >= 0) {
                    name.append((char) (hex(text[j + 1]) * 16 + hex(text[j + 2])));
                    j += 2;
                } else {
                    name.append((char) (text[j] & 0xff));
                }
            }
            // A name outside ASCII may be spelled otherwise in the resources: any new entry counts.
            unsure |= !StandardCharsets.US_ASCII.newEncoder().canEncode(name);
            named.add(COSName.getPDFName(name.toString()));
            i = j - 1;
        }
        return true;
    }

    private static boolean ends(byte b) {
        return b <= ' ' || "()<>[]{}/%".indexOf(b) >= 0;
    }

    private static int hex(byte b) {
        return Character.digit(b, 16);
    }

    private static boolean isTrue(COSDictionary dict, COSName key) {
        return dict.getBoolean(key, false);
    }

    private static COSBase resolve(COSBase b) {
        return b instanceof COSObject ? ((COSObject) b).getObject() : b;
    }
}
