package plumark;

import backendkit.PageTree;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Deque;
import java.util.HashSet;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSBoolean;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSNull;
import org.apache.pdfbox.cos.COSNumber;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/**
 * A signed revision set against the document that was sent, object by object from the catalog
 * down: dictionaries, arrays, values and decoded streams, matched by their place in the graph
 * and not by object number (a file written anew numbers its objects afresh). What adding one
 * signature needs may differ and nothing else: the signature, its field and widget with what
 * they draw, the widget in its page's annotations, the field in the form's fields, the form's
 * signature flags and type, default appearance and resources that no field the viewer draws takes
 * up, and in the catalog a certification that takes further signatures, extensions, version,
 * validation data and metadata.
 */
final class Revision {
    private static final int MAX_FIELD_DEPTH = 64;
    private static final int HIDDEN = 1 << 1, PRINT = 1 << 2, NO_VIEW = 1 << 5;
    /** A point of slack: the rectangle travels as text and may come back rounded. */
    private static final double RECT_SLACK = 1.0;
    private static final COSName DSS = COSName.getPDFName("DSS"), EXTENSIONS = COSName.getPDFName("Extensions"),
                                 VRI = COSName.getPDFName("VRI");
    private static final Set<COSName> CATALOG_FREE = Set.of(EXTENSIONS, COSName.VERSION, DSS, COSName.METADATA);
    private static final Set<COSName> DSS_LISTS =
            Set.of(COSName.getPDFName("Certs"), COSName.getPDFName("CRLs"), COSName.getPDFName("OCSPs"));
    private static final Set<COSName> VRI_LISTS =
            Set.of(COSName.getPDFName("Cert"), COSName.getPDFName("CRL"), COSName.getPDFName("OCSP"));
    private static final Set<COSName> STREAM_CODING =
            Set.of(COSName.LENGTH, COSName.FILTER, COSName.DECODE_PARMS, COSName.DL);
    /** Codings that only a picture decoder undoes: such data is compared as stored. */
    private static final Set<COSName> PICTURE_CODINGS = Set.of(COSName.DCT_DECODE, COSName.DCT_DECODE_ABBREVIATION,
            COSName.JPX_DECODE, COSName.JBIG2_DECODE, COSName.CCITTFAX_DECODE, COSName.CCITTFAX_DECODE_ABBREVIATION);
    private static final int CHUNK = 1 << 16;
    /** Entries that take integers: a real there is read otherwise, or not at all, by some readers. */
    private static final Set<COSName> INTEGER_ENTRIES = Set.of(COSName.ROTATE, COSName.BITS_PER_COMPONENT,
            COSName.WIDTH, COSName.HEIGHT, COSName.getPDFName("Colors"), COSName.COLUMNS, COSName.PREDICTOR,
            COSName.K, COSName.ROWS, COSName.F, COSName.FF, COSName.Q, COSName.P, COSName.STRUCT_PARENTS,
            COSName.COUNT, COSName.N, COSName.SIG_FLAGS);

    /** Two objects to be found alike; onPage: reached through the page tree, not an annotation. */
    private static final class Pair {
        final COSBase sent, signed;
        final boolean onPage;

        Pair(COSBase sent, COSBase signed, boolean onPage) {
            this.sent = sent;
            this.signed = signed;
            this.onPage = onPage;
        }
    }

    private final COSDictionary signature;
    /** Each object of the sent document with its match in the answer, and back: one to one. */
    private final Map<COSBase, COSBase> matched = new IdentityHashMap<>(), matchedBack = new IdentityHashMap<>();
    /** What is left to compare: what the pages draw first, so that a change there is told as such. */
    private final Deque<Pair> pageTodo = new ArrayDeque<>(), todo = new ArrayDeque<>();
    private final Map<COSDictionary, Integer> pageNumbers = new IdentityHashMap<>();
    /** Dictionaries of the sent document that may gain entries: the form's default resources. */
    private final Set<COSBase> mayGain = Collections.newSetFromMap(new IdentityHashMap<>());
    private COSDictionary field, widget;
    private int widgetPage;
    /** Comparing the updates after the signed revision: only validation data may come. */
    private boolean validationOnly;
    /** The DocMDP permission the answer's catalog gives, 0 when none. */
    private int certification;

    private Revision(COSDictionary signature) {
        this.signature = signature;
    }

    /**
     * Returns the page (from 1) whose annotations hold the new signature's widget, 0 if none.
     * visiblePage: the page asked for a visible signature, 0 for an invisible one; rect: the
     * rectangle asked, in that page's user space.
     */
    static int compare(PDDocument sent, PDDocument signed, COSDictionary signature, int visiblePage, PDRectangle rect)
            throws IOException, SignException {
        Revision check = start(sent, signed, signature);
        COSDictionary catalog = signed.getDocumentCatalog().getCOSObject();
        check.certification = SourcePdf.certification(signed);
        check.findField(catalog);
        check.catalogs(sent.getDocumentCatalog().getCOSObject(), catalog);
        check.run();
        check.placement(visiblePage, rect);
        return check.widgetPage;
    }

    /**
     * The whole answer against the revision its signature covers: what readers take from the
     * updates after it. Only validation data (/DSS) and /Extensions may come in the catalog.
     */
    static void compareLater(PDDocument revision, PDDocument whole) throws IOException, SignException {
        Revision check = start(revision, whole, null);
        check.validationOnly = true;
        check.catalogs(revision.getDocumentCatalog().getCOSObject(), whole.getDocumentCatalog().getCOSObject());
        check.run();
    }

    /** A comparison of the two, their pages counted alike. */
    private static Revision start(PDDocument sent, PDDocument signed, COSDictionary signature) throws SignException {
        if (signed.isEncrypted())
            throw changedBeyondSignature();
        // Pages numbered as the viewers number them, down /Kids: /Count may say anything.
        List<COSDictionary> before = PageTree.all(sent), after = PageTree.all(signed);
        if (before.size() != after.size())
            throw otherDocument();
        Revision check = new Revision(signature);
        for (int i = 0; i < after.size(); i++)
            check.pageNumbers.put(after.get(i), i + 1);
        return check;
    }

    private static SignException otherDocument() {
        return new SignException(
                "El documento que devolvió el servicio de firma no es el que se envió: sus páginas son otras.");
    }

    private static SignException changedBeyondSignature() {
        return new SignException("El servicio de firma cambió el documento más allá de agregarle la firma.");
    }

    /**
     * The signature's field: on the form's first level, of its own name, a signature field with
     * one widget, and with no action of its own.
     */
    private void findField(COSDictionary catalog) throws SignException {
        COSDictionary form = dictionary(catalog.getDictionaryObject(COSName.ACRO_FORM));
        COSArray fields = form == null ? null : array(form.getDictionaryObject(COSName.FIELDS));
        if (fields == null)
            throw changedBeyondSignature();
        for (COSBase entry : fields) {
            COSDictionary candidate = dictionary(entry);
            if (candidate != null && resolve(candidate.getDictionaryObject(COSName.V)) == signature) {
                if (field != null)
                    throw changedBeyondSignature();
                field = candidate;
            }
        }
        if (field == null || !COSName.SIG.equals(field.getDictionaryObject(COSName.FT))
                || field.getDictionaryObject(COSName.PARENT) != null || hasAction(field))
            throw changedBeyondSignature();
        COSArray kids = array(field.getDictionaryObject(COSName.KIDS));
        widget = kids == null ? field : kids.size() == 1 ? dictionary(kids.get(0)) : null;
        if (widget == null || !COSName.WIDGET.equals(widget.getDictionaryObject(COSName.SUBTYPE)) || hasAction(widget)
                || widget != field && widget.getDictionaryObject(COSName.KIDS) != null)
            throw changedBeyondSignature();
        String name = field.getString(COSName.T);
        List<String> others = new ArrayList<>();
        fieldNames(fields, null, 0, others, Collections.newSetFromMap(new IdentityHashMap<>()));
        if (name == null || name.isEmpty() || others.contains(name))
            throw new SignException(
                    "El servicio de firma puso la firma en un campo cuyo nombre ya existe en el documento.");
        // What is new may be matched with nothing the document had.
        for (COSBase added : new COSBase[] { signature, field, widget })
            matchedBack.put(added, COSNull.NULL);
    }

    private static boolean hasAction(COSDictionary dict) {
        return dict.containsKey(COSName.A) || dict.containsKey(COSName.AA);
    }

    /** The full names of all fields but the signature's, at any depth. */
    private void fieldNames(COSArray kids, String parent, int depth, List<String> names, Set<COSDictionary> seen) {
        if (depth > MAX_FIELD_DEPTH) // a loop or a tree too deep to be a form
            return;
        for (COSBase entry : kids) {
            COSDictionary node = dictionary(entry);
            if (node == null || node == field || !seen.add(node))
                continue;
            String part = node.getString(COSName.T);
            String name = part == null ? parent : parent == null ? part : parent + "." + part;
            if (part != null)
                names.add(name);
            COSArray below = array(node.getDictionaryObject(COSName.KIDS));
            if (below != null)
                fieldNames(below, name, depth + 1, names, seen);
        }
    }

    /** The catalogs: alike but for the form and what signing may add or update. */
    private void catalogs(COSDictionary sent, COSDictionary signed) throws SignException {
        match(sent, signed, false);
        Set<COSName> keys = new HashSet<>(sent.keySet());
        keys.addAll(signed.keySet());
        for (COSName key : keys) {
            COSBase a = value(sent, key), b = value(signed, key);
            if (key.equals(DSS)) {
                validationData(b);
            } else if (key.equals(EXTENSIONS)) {
                if (b != null && dictionary(b) == null)
                    throw changedBeyondSignature();
            } else if (validationOnly) {
                both(a, b, key.equals(COSName.PAGES));
            } else if (CATALOG_FREE.contains(key)) {
                continue;
            } else if (key.equals(COSName.ACRO_FORM)) {
                forms(dictionary(a), dictionary(b));
            } else if (key.equals(COSName.PERMS) && a == null) {
                certifies(dictionary(b));
            } else {
                both(a, b, key.equals(COSName.PAGES));
            }
        }
    }

    /**
     * Validation data (PAdES): lists of certificates, revocation lists and OCSP answers, and per
     * signature (/VRI) the same and when they were gathered. Nothing a viewer draws.
     */
    private static void validationData(COSBase dss) throws SignException {
        if (dss == null)
            return;
        COSDictionary data = dictionary(dss);
        if (data == null)
            throw changedBeyondSignature();
        for (COSName key : data.keySet()) {
            COSBase v = value(data, key);
            boolean fits = key.equals(COSName.TYPE) ? DSS.equals(v)
                    : key.equals(VRI)               ? perSignature(v)
                                                    : DSS_LISTS.contains(key) && streams(v);
            if (!fits)
                throw changedBeyondSignature();
        }
    }

    private static boolean perSignature(COSBase vri) {
        COSDictionary all = dictionary(vri);
        if (all == null)
            return false;
        for (COSName hash : all.keySet()) {
            COSDictionary one = dictionary(all.getItem(hash));
            if (one == null)
                return false;
            for (COSName key : one.keySet()) {
                COSBase v = value(one, key);
                boolean fits = key.equals(COSName.TYPE) ? VRI.equals(v)
                        : key.equals(COSName.getPDFName("TU")) ? v instanceof COSString
                        : key.equals(COSName.getPDFName("TS")) ? v instanceof COSStream
                                                               : VRI_LISTS.contains(key) && streams(v);
                if (!fits)
                    return false;
            }
        }
        return true;
    }

    private static boolean streams(COSBase list) {
        if (!(list instanceof COSArray))
            return false;
        for (COSBase e : (COSArray) list)
            if (!(resolve(e) instanceof COSStream))
                return false;
        return true;
    }

    /**
     * A certification this signature brings: a DocMDP naming this signature, whose permission still
     * takes signatures (2 or 3). Nothing else: usage rights (/UR3) enable what a viewer offers.
     */
    private void certifies(COSDictionary perms) throws SignException {
        if (perms == null || !perms.keySet().equals(Set.of(COSName.DOCMDP))
                || resolve(perms.getItem(COSName.DOCMDP)) != signature || certification == 0)
            throw changedBeyondSignature();
        if (certification != 2 && certification != 3)
            throw new SignException(
                    "El servicio de firma certificó el documento de modo que no admite más firmas.");
    }

    /**
     * The forms: the same fields but the signature's, any signature flags, /Type, and default
     * appearance and resources only where no field the viewer draws would take them up.
     */
    private void forms(COSDictionary sent, COSDictionary signed) throws SignException {
        if (signed == null)
            throw changedBeyondSignature();
        if (sent == null)
            sent = new COSDictionary();
        else
            match(sent, signed, false);
        FormDrawing drawing = new FormDrawing(sent, signed);
        Set<COSName> keys = new HashSet<>(sent.keySet());
        keys.addAll(signed.keySet());
        for (COSName key : keys) {
            COSBase a = value(sent, key), b = value(signed, key);
            if (key.equals(COSName.SIG_FLAGS)) {
                continue;
            } else if (key.equals(COSName.TYPE) && (a == null || a.equals(COSName.ACRO_FORM))
                    && (b == null || b.equals(COSName.ACRO_FORM))) {
                continue; // some signers name the form's type; nothing reads it
            } else if (key.equals(COSName.FIELDS)) {
                List<COSBase> fields = entries(b);
                fields.removeIf(f -> resolve(f) == field);
                elements(entries(a), fields, false);
            } else if (key.equals(COSName.DR)) {
                gained(a, b, drawing);
            } else if (key.equals(COSName.DA) && a == null && b != null) {
                if (drawing.takesFormAppearance)
                    throw changedBeyondSignature();
            } else {
                both(a, b, false);
            }
        }
    }

    /**
     * Default resources: each kind keeps what it had and may hold more, wherever else the same
     * dictionaries serve (a document may share them with its pages' resources). What is new must
     * not be a name a field the viewer draws could pick up: that would redraw the field. A form
     * the viewer draws may not gain them where it had none.
     */
    private void gained(COSBase before, COSBase after, FormDrawing drawing) throws SignException {
        COSDictionary sent = dictionary(before), signed = dictionary(after);
        if (signed == null || before != null && sent == null)
            throw changedBeyondSignature();
        if (sent == null) {
            // Where there were none, a viewer draws such fields its own way; with some, otherwise.
            if (drawing.viewerDraws)
                throw changedBeyondSignature();
            return;
        } else {
            mayGain.add(sent);
            for (COSName kind : sent.keySet()) {
                COSBase a = value(sent, kind);
                if (a instanceof COSDictionary && !(a instanceof COSStream))
                    mayGain.add(a);
            }
            push(new Pair(sent, signed, false));
        }
        for (COSName kind : signed.keySet()) {
            COSDictionary had = dictionary(sent.getItem(kind)), has = dictionary(signed.getItem(kind));
            if (has == null || had == has)
                continue;
            for (COSName name : has.keySet())
                if ((had == null || !had.containsKey(name)) && drawing.picksUp(kind, name))
                    throw changedBeyondSignature();
        }
    }

    /** Both present and to be found alike, or both absent. */
    private void both(COSBase a, COSBase b, boolean onPage) throws SignException {
        if ((a == null) != (b == null))
            throw onPage ? otherDocument() : changedBeyondSignature();
        if (a != null)
            push(new Pair(a, b, onPage));
    }

    private void elements(List<COSBase> sent, List<COSBase> signed, boolean onPage) throws SignException {
        if (sent.size() != signed.size())
            throw onPage ? otherDocument() : changedBeyondSignature();
        for (int i = 0; i < sent.size(); i++)
            push(new Pair(sent.get(i), signed.get(i), onPage));
    }

    /** Pairs the two, or says whether they were paired already; objects pair one to one. */
    private boolean match(COSBase a, COSBase b, boolean onPage) throws SignException {
        COSBase was = matched.get(a);
        if (was != null) {
            if (was != b)
                throw onPage ? otherDocument() : changedBeyondSignature();
            return false;
        }
        if (matchedBack.containsKey(b))
            throw onPage ? otherDocument() : changedBeyondSignature();
        matched.put(a, b);
        matchedBack.put(b, a);
        return true;
    }

    private void push(Pair p) {
        (p.onPage ? pageTodo : todo).push(p);
    }

    /** Walks both graphs together; a work list rather than recursion, as nesting has no bound. */
    private void run() throws IOException, SignException {
        while (!pageTodo.isEmpty() || !todo.isEmpty()) {
            Pair p = pageTodo.isEmpty() ? todo.pop() : pageTodo.pop();
            if (!alike(resolve(p.sent), resolve(p.signed), p.onPage))
                throw p.onPage ? otherDocument() : changedBeyondSignature();
        }
    }

    /** Alike on their own level; what they hold is put on the work list. */
    private boolean alike(COSBase a, COSBase b, boolean onPage) throws IOException, SignException {
        if (a instanceof COSNull || b instanceof COSNull)
            return a == b;
        if (a instanceof COSNumber && b instanceof COSNumber)
            return sameNumber((COSNumber) a, (COSNumber) b);
        if (a.getClass() != b.getClass())
            return false;
        if (a instanceof COSString)
            return Arrays.equals(((COSString) a).getBytes(), ((COSString) b).getBytes());
        if (a instanceof COSName || a instanceof COSBoolean)
            return a.equals(b);
        if (!(a instanceof COSDictionary || a instanceof COSArray))
            return false;
        if (!match(a, b, onPage))
            return true;
        if (a instanceof COSArray) {
            elements(entries(a), entries(b), onPage);
            return true;
        }
        COSDictionary da = (COSDictionary) a, db = (COSDictionary) b;
        boolean page = pageNumbers.containsKey(db);
        Set<COSName> keys = new HashSet<>(da.keySet());
        if (!mayGain.contains(da))
            keys.addAll(db.keySet());
        for (COSName key : keys) {
            if (a instanceof COSStream && STREAM_CODING.contains(key) || page && key.equals(COSName.ANNOTS))
                continue;
            if (INTEGER_ENTRIES.contains(key) && integerAndReal(value(da, key), value(db, key)))
                return false;
            both(value(da, key), value(db, key), onPage);
        }
        if (page)
            annotations(da, db);
        return !(a instanceof COSStream) || sameData((COSStream) a, (COSStream) b);
    }

    /** A page's annotations: those it had, and on one page only, the signature's widget. */
    private void annotations(COSDictionary sent, COSDictionary signed) throws SignException {
        List<COSBase> annots = entries(value(signed, COSName.ANNOTS));
        if (annots.removeIf(a -> resolve(a) == widget)) {
            if (widgetPage != 0 || annots.size() + 1 != entries(value(signed, COSName.ANNOTS)).size())
                throw changedBeyondSignature();
            widgetPage = pageNumbers.get(signed);
        }
        elements(entries(value(sent, COSName.ANNOTS)), annots, false);
    }

    /**
     * The same data: stored alike, or decoded alike. Picture codings (which the graph check
     * compares as entries) are taken only as stored.
     */
    private boolean sameData(COSStream a, COSStream b) throws IOException, SignException {
        boolean picture = pictureCoded(a) || pictureCoded(b);
        if (picture) {
            both(value(a, COSName.FILTER), value(b, COSName.FILTER), false);
            both(value(a, COSName.DECODE_PARMS), value(b, COSName.DECODE_PARMS), false);
        }
        if (picture
                || plainlyEqual(value(a, COSName.FILTER), value(b, COSName.FILTER), 0)
                        && plainlyEqual(value(a, COSName.DECODE_PARMS), value(b, COSName.DECODE_PARMS), 0)) {
            // Stored alike: no need to decode (an appended signature leaves every stream so).
            try (InputStream x = a.createRawInputStream(); InputStream y = b.createRawInputStream()) {
                if (sameBytes(x, y))
                    return true;
            }
        }
        if (picture)
            return false;
        try (InputStream x = a.createInputStream(); InputStream y = b.createInputStream()) {
            return sameBytes(x, y);
        }
    }

    /** Coding parameters: names, numbers and small containers of them; anything else is not equal. */
    private static boolean plainlyEqual(COSBase a, COSBase b, int depth) {
        a = resolve(a);
        b = resolve(b);
        if (depth > 4 || a.getClass() != b.getClass() || a instanceof COSStream)
            return false;
        if (a instanceof COSArray) {
            List<COSBase> x = entries(a), y = entries(b);
            if (x.size() != y.size())
                return false;
            for (int i = 0; i < x.size(); i++)
                if (!plainlyEqual(x.get(i), y.get(i), depth + 1))
                    return false;
            return true;
        }
        if (a instanceof COSDictionary) {
            COSDictionary x = (COSDictionary) a, y = (COSDictionary) b;
            if (!x.keySet().equals(y.keySet()))
                return false;
            for (COSName key : x.keySet())
                if (!plainlyEqual(x.getItem(key), y.getItem(key), depth + 1))
                    return false;
            return true;
        }
        if (a instanceof COSNumber)
            return sameNumber((COSNumber) a, (COSNumber) b);
        return (a instanceof COSNull || a instanceof COSName || a instanceof COSBoolean) && a.equals(b);
    }

    /**
     * A real where the document sent had an integer is another number: where a reader wants an
     * integer, 8.0 is no 8. An integer for a real of that value is the same (writers spell 0.0 as
     * 0), but in the entries that take integers, where the two read apart.
     */
    private static boolean sameNumber(COSNumber sent, COSNumber signed) {
        if (sent instanceof COSInteger)
            return signed instanceof COSInteger && sent.longValue() == signed.longValue();
        return sent.floatValue() == signed.floatValue();
    }

    /** Numbers of both kinds: refused in the entries that take integers, whichever way. */
    private static boolean integerAndReal(COSBase a, COSBase b) {
        return a instanceof COSNumber && b instanceof COSNumber && (a instanceof COSInteger) != (b instanceof COSInteger);
    }

    private static boolean pictureCoded(COSStream s) {
        COSBase filter = value(s, COSName.FILTER);
        List<COSBase> filters = filter instanceof COSArray ? entries(filter) : Collections.singletonList(filter);
        for (COSBase f : filters)
            if (resolve(f) instanceof COSName && PICTURE_CODINGS.contains(resolve(f)))
                return true;
        return false;
    }

    /** The two chunks compared, allocated once: a long document has a stream or more a page. */
    private final byte[] p = new byte[CHUNK], q = new byte[CHUNK];

    private boolean sameBytes(InputStream x, InputStream y) throws IOException {
        while (true) {
            int m = x.readNBytes(p, 0, CHUNK), n = y.readNBytes(q, 0, CHUNK);
            if (m != n || !Arrays.equals(p, 0, m, q, 0, n))
                return false;
            if (m < CHUNK)
                return true;
        }
    }

    /** Where the widget is and how it shows. */
    private void placement(int visiblePage, PDRectangle asked) throws SignException {
        COSArray r = array(widget.getDictionaryObject(COSName.RECT));
        PDRectangle rect = r == null || r.size() != 4 ? null : new PDRectangle(r);
        int flags = widget.getInt(COSName.F, 0);
        if (visiblePage == 0) {
            // NoView keeps a widget off the screen, not off the printed page.
            boolean zero = rect == null || rect.getWidth() == 0 && rect.getHeight() == 0;
            if (!zero && (flags & HIDDEN) == 0)
                throw new SignException(
                        "La firma invisible que agregó el servicio de firma se ve o se imprime en la página.");
            return;
        }
        if (widgetPage != visiblePage)
            throw new SignException(widgetPage == 0
                            ? "La firma visible que agregó el servicio de firma no está en ninguna página."
                            : "El servicio de firma puso la firma en la página " + widgetPage + ", no en la página "
                                    + visiblePage + " pedida.");
        if (rect == null || Math.abs(rect.getLowerLeftX() - asked.getLowerLeftX()) > RECT_SLACK
                || Math.abs(rect.getLowerLeftY() - asked.getLowerLeftY()) > RECT_SLACK
                || Math.abs(rect.getUpperRightX() - asked.getUpperRightX()) > RECT_SLACK
                || Math.abs(rect.getUpperRightY() - asked.getUpperRightY()) > RECT_SLACK)
            throw new SignException("El servicio de firma puso la firma visible fuera del rectángulo pedido.");
        if ((flags & PRINT) == 0 || (flags & (HIDDEN | NO_VIEW)) != 0)
            throw new SignException("El servicio de firma dejó oculta o sin imprimir la firma visible.");
    }

    /** The entry's value, with a null value taken as no entry. */
    private static COSBase value(COSDictionary dict, COSName key) {
        COSBase v = resolve(dict.getItem(key));
        return v instanceof COSNull ? null : v;
    }

    private static List<COSBase> entries(COSBase arrayOrNone) {
        List<COSBase> list = new ArrayList<>();
        if (arrayOrNone instanceof COSArray)
            for (COSBase e : (COSArray) arrayOrNone)
                list.add(e);
        return list;
    }

    private static COSDictionary dictionary(COSBase b) {
        b = resolve(b);
        return b instanceof COSDictionary ? (COSDictionary) b : null;
    }

    private static COSArray array(COSBase b) {
        b = resolve(b);
        return b instanceof COSArray ? (COSArray) b : null;
    }

    private static COSBase resolve(COSBase entry) {
        if (entry instanceof COSObject) {
            COSBase target = ((COSObject) entry).getObject();
            return target == null ? COSNull.NULL : target;
        }
        return entry == null ? COSNull.NULL : entry;
    }
}
