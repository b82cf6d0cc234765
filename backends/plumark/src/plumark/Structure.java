package plumark;

import backendkit.SignException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import org.apache.pdfbox.cos.COSObjectKey;

/**
 * The answer's file structure, read strictly and on its own, before any lenient reader sees it:
 * readers differ exactly where a file is ambiguous (an object defined twice, an offset that
 * misses, bytes after the end, a section no chain reaches), so anything two readers could read
 * apart is refused here rather than compared later. What the service added to the bytes sent is
 * read byte for byte: objects, cross-reference sections and their trailers, nothing else. A
 * document written anew is read so whole.
 */
final class Structure {
    /** Sections an answer may hold: the signature and later validation data, and then some. */
    static final int MAX_SECTIONS = 16;
    /** Arrays and dictionaries deeper than this are no document's: refused before they are walked. */
    static final int MAX_DEPTH = 256;

    /** One cross-reference entry: type 0 free, 1 in use at an offset, 2 in an object stream. */
    private static final class Entry {
        final int type;
        final long a, b; // offset and generation, or object stream and index

        Entry(int type, long a, long b) {
            this.type = type;
            this.a = a;
            this.b = b;
        }
    }

    /** An object as the bytes define it: N G obj at an offset. */
    private static final class Defined {
        final int number, generation, at, section;
        Map<String, Object> streamDict; // null but for streams
        int dataFrom, dataTo;
        Object value; // kept for small integers only: the lengths other streams may refer to
        boolean named;

        Defined(int number, int generation, int at, int section) {
            this.number = number;
            this.generation = generation;
            this.at = at;
            this.section = section;
        }
    }

    /** One section: its objects, then its cross-reference (table or stream), startxref, %%EOF. */
    private static final class Section {
        final int index;
        int xrefAt = -1, startxref = -1, end;
        boolean table;
        Map<String, Object> trailer;
        final Map<Integer, Entry> entries = new HashMap<>();
        final Map<Integer, Defined> objects = new HashMap<>();

        Section(int index) {
            this.index = index;
        }
    }

    /** A reference N G R, as written. */
    private static final class Ref {
        final long number, generation;

        Ref(long number, long generation) {
            this.number = number;
            this.generation = generation;
        }
    }

    /** A real number, kept apart from integers. */
    private static final class Real {
        final double value;

        Real(double value) {
            this.value = value;
        }
    }

    private static final Object NULL = new Object();
    private static final Object STRING = new Object(); // strings' contents matter to no rule here
    private static final int MAX_OBJECT_NUMBER = 8_388_607;

    private final byte[] b;
    private final int from; // where the bytes read strictly begin: after the bytes sent, or 0
    private final boolean appended;
    private final List<Section> sections = new ArrayList<>();
    private final Map<Integer, Defined> definedAt = new HashMap<>();
    /** Room left to decode object and cross-reference streams in. */
    private long decodingRoom;

    private Structure(byte[] answer, int from, boolean appended) {
        this.b = answer;
        this.from = from;
        this.appended = appended;
        this.decodingRoom = 2L * answer.length + (64L << 20);
    }

    /**
     * Reads the answer against the bytes sent: either those bytes followed by update sections, or
     * a document written anew. Throws with the reason when the structure is ambiguous.
     */
    static Structure read(byte[] answer, byte[] sent) throws SignException {
        boolean appended = answer.length > sent.length && Arrays.equals(answer, 0, sent.length, sent, 0, sent.length);
        Structure s = new Structure(answer, appended ? sent.length : 0, appended);
        s.sections(appended ? lastStartxref(sent) : -1);
        return s;
    }

    /** True when the answer is the bytes sent with sections appended; false for a document written anew. */
    boolean appended() {
        return appended;
    }

    /** Where each section the answer's own bytes hold ends (just after its %%EOF), in file order. */
    int[] sectionEnds() {
        return sections.stream().mapToInt(s -> s.end).sorted().toArray();
    }

    /**
     * Whether a revision that ends at offset end (a signature's reach) is whole sections: it ends
     * at one of the sections read, its %%EOF and at most an end of line, so that what follows is
     * sections read as strictly.
     */
    boolean endsSection(int end) {
        for (Section s : sections) {
            int e = s.end;
            if (end == e || end == e + 1 && e < b.length && eol(b[e])
                    || end == e + 2 && e + 1 < b.length && b[e] == '\r' && b[e + 1] == '\n')
                return true;
        }
        return false;
    }

    /**
     * No object the document sent uses is freed or changes generation in what was appended: a
     * reader that skips free entries, or looks objects up by generation, would still read the
     * old one. sentObjects: the objects in use in the document sent, as its reader found them.
     */
    void keeps(Collection<COSObjectKey> sentObjects) throws SignException {
        if (!appended)
            return;
        Map<Long, Integer> generations = new HashMap<>();
        for (COSObjectKey key : sentObjects)
            generations.merge(key.getNumber(), key.getGeneration(), Math::max);
        for (Section section : sections)
            for (Map.Entry<Integer, Entry> e : new TreeMap<>(section.entries).entrySet()) {
                Integer was = generations.get((long) e.getKey());
                Entry now = e.getValue();
                if (was == null || e.getKey() == 0)
                    continue;
                if (now.type == 0)
                    throw ambiguous("el objeto " + e.getKey() + ", que el documento enviado usa, figura como libre");
                long generation = now.type == 1 ? now.b : 0;
                if (generation != was)
                    throw ambiguous("el objeto " + e.getKey() + " cambia de generación (de " + was + " a " + generation
                            + ")");
            }
    }

    static SignException ambiguous(String what) {
        return new SignException("La respuesta del servicio de firma tiene una estructura ambigua: " + what + ".");
    }

    private static SignException tooDeep() {
        return new SignException("La respuesta del servicio de firma anida objetos a más de " + MAX_DEPTH
                + " niveles: no se puede revisar.");
    }

    private static SignException uncheckable(String what) {
        return new SignException("La respuesta del servicio de firma usa " + what + ", que no se puede revisar.");
    }

    // ---- The sections, one after another ----

    private int pos;

    private void sections(long sentStartxref) throws SignException {
        pos = from;
        if (!appended) {
            if (!startsWith(0, "%PDF-"))
                throw ambiguous("no empieza como un documento PDF");
        }
        Section current = null;
        boolean ended = false;
        int stage = 0; // 0 objects, 1 after the table, 2 after the trailer, 3 after startxref
        while (true) {
            blank();
            if (pos >= b.length)
                break; // the end of the file is only right after a %%EOF
            if (current == null) {
                if (sections.size() == MAX_SECTIONS)
                    throw ambiguous("trae más de " + MAX_SECTIONS + " secciones");
                current = new Section(sections.size());
                stage = 0;
            }
            int at = pos;
            if (startsWith(pos, "%%EOF")) {
                if (stage != 3)
                    throw ambiguous("una marca %%EOF no sigue a startxref (byte " + at + ")");
                pos += 5;
                if (pos < b.length && !eol(b[pos]))
                    throw ambiguous("una marca %%EOF no termina la línea (byte " + at + ")");
                current.end = pos;
                sections.add(current);
                current = null;
                // The file's end: at most one end of line after the last %%EOF.
                int rest = b.length - pos;
                if (rest == 0 || rest == 1 && eol(b[pos]) || rest == 2 && b[pos] == '\r' && b[pos + 1] == '\n') {
                    ended = true;
                    break;
                }
                continue;
            }
            byte c = b[pos];
            if (stage == 0 && isDigit(c)) {
                object(current);
            } else if (stage == 0 && keyword("xref")) {
                current.xrefAt = at;
                current.table = true;
                table(current);
                stage = 1;
            } else if (stage == 1 && keyword("trailer")) {
                current.trailer = dictionary(value(-1), "el trailer");
                stage = 2;
            } else if ((stage == 0 || stage == 2) && keyword("startxref")) {
                blank();
                Object n = atom();
                if (!(n instanceof Long))
                    throw ambiguous("startxref no va seguido de una posición (byte " + at + ")");
                current.startxref = (int) Math.min((Long) n, Integer.MAX_VALUE);
                stage = 3;
            } else {
                throw ambiguous("hay contenido que no es parte de ningún objeto (byte " + at + ")");
            }
        }
        if (!ended)
            throw ambiguous(current == null && !sections.isEmpty()
                            ? "después de la última marca %%EOF hay algo más que un fin de línea"
                            : "el archivo no termina en startxref y %%EOF");
        for (long[] p : pendingLengths)
            if (!sameLength(p))
                throw ambiguous("la longitud del flujo del objeto " + p[0] + " no termina en endstream");
        chain(sentStartxref);
        entries();
    }

    /** Every section reached from the last startxref through /Prev, once each. */
    private void chain(long sentStartxref) throws SignException {
        Map<Integer, Section> byXref = new HashMap<>();
        for (Section s : sections) {
            if (s.table) {
                if (s.trailer.containsKey("XRefStm"))
                    throw ambiguous("una sección remite a un segundo índice de referencias (/XRefStm)");
            } else {
                Defined xref = null;
                for (Defined d : s.objects.values())
                    if (d.streamDict != null && "XRef".equals(d.streamDict.get("Type"))) {
                        if (xref != null)
                            throw ambiguous("una sección tiene dos índices de referencias (byte " + s.end + ")");
                        xref = d;
                    }
                if (xref == null)
                    throw ambiguous("una sección no tiene tabla de referencias (byte " + s.end + ")");
                s.xrefAt = xref.at;
                s.trailer = xref.streamDict;
                xref.named = true; // the cross-reference stream names itself or not: both are read alike
            }
            byXref.put(s.xrefAt, s);
        }
        // The last startxref names the newest section: the last one written, but in a document
        // written anew whose first page comes first (linearized), the first.
        Section last = sections.get(sections.size() - 1);
        Section at = byXref.get(last.startxref);
        if (at == null || appended && at != last)
            throw ambiguous("startxref no señala la última sección");
        Set<Section> reached = new HashSet<>();
        List<Section> order = new ArrayList<>(); // newest first
        while (at != null) {
            if (!reached.add(at))
                throw ambiguous("la cadena de secciones vuelve sobre sí misma");
            order.add(at);
            Object prev = at.trailer.get("Prev");
            if (prev == null) {
                at = null;
                if (appended)
                    throw ambiguous("la cadena de secciones no llega al documento enviado");
                break;
            }
            if (!(prev instanceof Long))
                throw ambiguous("una sección remite a una anterior que no es una posición");
            long p = (Long) prev;
            if (appended && at.index == 0) {
                if (p != sentStartxref)
                    throw ambiguous("la cadena de secciones no llega al documento enviado");
                break;
            }
            at = p >= 0 && p <= Integer.MAX_VALUE ? byXref.get((int) p) : null;
            if (at == null)
                throw ambiguous("una sección remite a una anterior que no existe");
        }
        if (reached.size() != sections.size())
            throw ambiguous("hay secciones que la cadena de startxref y /Prev no alcanza");
        for (Section s : sections) {
            // Appended sections come in the order they chain; a document written anew may put its
            // first page's section ahead (startxref 0 there, as linearized files have).
            if (appended ? s.index > 0 && order.indexOf(s) != order.indexOf(sections.get(s.index - 1)) - 1
                         : s != last && s.startxref != 0 && s.startxref != s.xrefAt)
                throw ambiguous("las secciones no se encadenan en el orden en que están escritas");
            if (appended && s.startxref != s.xrefAt)
                throw ambiguous("el startxref de una sección no señala su propia tabla de referencias");
        }
        sections.clear();
        for (int i = order.size() - 1; i >= 0; i--)
            sections.add(order.get(i)); // oldest first from here on
    }

    /** The entries, checked against what the bytes define, oldest section first. */
    private void entries() throws SignException {
        Map<Integer, Entry> inUse = new HashMap<>(); // the newest in-use entry of each number so far
        for (Section s : sections) {
            if (!s.table)
                streamEntries(s);
            for (Map.Entry<Integer, Entry> e : s.entries.entrySet()) {
                int number = e.getKey();
                Entry entry = e.getValue();
                if (number == 0)
                    continue;
                Entry older = inUse.get(number);
                if (entry.type == 0) {
                    // A reader that skips free entries would still read the older object.
                    if (older != null)
                        throw ambiguous("el objeto " + number + ", en uso antes, figura como libre");
                    continue;
                }
                long generation = entry.type == 1 ? entry.b : 0;
                if (older != null && (older.type == 1 ? older.b : 0) != generation)
                    throw ambiguous("el objeto " + number + " cambia de generación (de " + (older.type == 1 ? older.b : 0)
                            + " a " + generation + ")");
                if (entry.type == 1)
                    pointsAtObject(number, entry, s.index);
                inUse.put(number, entry);
            }
        }
        // Compressed entries, once every stream they may name is known.
        Map<Integer, int[]> streams = new HashMap<>();
        for (Section s : sections)
            for (Map.Entry<Integer, Entry> e : s.entries.entrySet())
                if (e.getValue().type == 2)
                    compressed(e.getKey(), e.getValue(), inUse, streams);
        for (Defined d : definedAt.values())
            if (!d.named)
                throw ambiguous("el objeto " + d.number + " " + d.generation + " no figura en ninguna tabla de referencias");
        for (Map.Entry<Integer, int[]> e : streams.entrySet())
            for (int i = 0; i < e.getValue().length; i++)
                if (e.getValue()[i] >= 0)
                    throw ambiguous("el objeto " + e.getValue()[i] + " del flujo de objetos " + e.getKey()
                            + " no figura en ninguna tabla de referencias");
    }

    /**
     * An in-use entry: exactly at N G obj with its number and generation; in what was appended, an
     * object of that section or an earlier one (a revision holds nothing written after it).
     */
    private void pointsAtObject(int number, Entry entry, int section) throws SignException {
        String where = "la tabla de referencias ubica el objeto " + number + " " + entry.b + " donde no está";
        if (entry.a >= from) {
            Defined d = entry.a < b.length ? definedAt.get((int) entry.a) : null;
            if (d == null || d.number != number || d.generation != entry.b || appended && d.section > section)
                throw ambiguous(where);
            d.named = true;
            return;
        }
        // In the bytes sent: those are not read strictly, but the header must be right there.
        int saved = pos;
        pos = (int) entry.a;
        try {
            if (pos < 0 || pos > 0 && !isWhite(b[pos - 1]) && !isDelimiter(b[pos - 1]))
                throw ambiguous(where);
            Object n = atom();
            blank();
            Object g = atom();
            blank();
            if (!Long.valueOf(number).equals(n) || !Long.valueOf(entry.b).equals(g) || !keyword("obj"))
                throw ambiguous(where);
        } finally {
            pos = saved;
        }
    }

    /** An entry in an object stream: the stream is one the answer defines, holding that number there. */
    private void compressed(int number, Entry entry, Map<Integer, Entry> inUse, Map<Integer, int[]> streams)
            throws SignException {
        int stream = (int) Math.min(entry.a, Integer.MAX_VALUE);
        Entry holder = inUse.get(stream);
        Defined d = holder == null || holder.type != 1 || holder.a < from || holder.a >= b.length ? null
                                                                                              : definedAt.get((int) holder.a);
        if (d == null || d.streamDict == null || !"ObjStm".equals(d.streamDict.get("Type")))
            throw ambiguous("el objeto " + number + " está en un flujo de objetos que no existe");
        int[] numbers = streams.get(stream);
        if (numbers == null) {
            numbers = objectStream(d);
            streams.put(stream, numbers);
        }
        if (entry.b < 0 || entry.b >= numbers.length || Math.abs(numbers[(int) entry.b]) - 1 != number)
            throw ambiguous("la tabla de referencias ubica el objeto " + number + " donde no está en el flujo de objetos "
                    + stream);
        numbers[(int) entry.b] = -Math.abs(numbers[(int) entry.b]); // named
    }

    /**
     * An object stream: its numbers (stored as number + 1, so that a named one can be marked by
     * its sign), each once, each object strictly one value.
     */
    private int[] objectStream(Defined d) throws SignException {
        Object n = d.streamDict.get("N"), first = d.streamDict.get("First");
        if (!(n instanceof Long) || !(first instanceof Long) || (Long) n < 0 || (Long) n > 1_000_000 || (Long) first < 0)
            throw ambiguous("el flujo de objetos " + d.number + " no dice cuántos objetos guarda");
        byte[] data = decoded(d);
        Structure inner = new Structure(data, 0, true);
        inner.decodingRoom = 0;
        int count = (int) (long) (Long) n, start = (int) Math.min((Long) first, Integer.MAX_VALUE);
        int[] numbers = new int[count];
        int[] offsets = new int[count];
        Set<Integer> seen = new HashSet<>();
        inner.pos = 0;
        for (int i = 0; i < count; i++) {
            inner.blank();
            Object num = inner.atom();
            inner.blank();
            Object off = inner.atom();
            if (!(num instanceof Long) || !(off instanceof Long) || (Long) num <= 0 || (Long) num > MAX_OBJECT_NUMBER
                    || (Long) off < 0 || i > 0 && (Long) off <= offsets[i - 1] || (Long) off > data.length - start)
                throw ambiguous("el índice del flujo de objetos " + d.number + " está dañado");
            numbers[i] = (int) (long) (Long) num + 1;
            offsets[i] = (int) (long) (Long) off;
            if (!seen.add(numbers[i]))
                throw ambiguous("el objeto " + (numbers[i] - 1) + " aparece dos veces en el mismo flujo de objetos");
        }
        inner.blank();
        if (inner.pos > start)
            throw ambiguous("el índice del flujo de objetos " + d.number + " está dañado");
        for (int i = 0; i < count; i++) {
            inner.pos = start + offsets[i];
            int to = i + 1 < count ? start + offsets[i + 1] : data.length;
            inner.value(to);
            inner.blank();
            if (inner.pos != to)
                throw ambiguous("un objeto del flujo de objetos " + d.number + " no ocupa el lugar que dice su índice");
        }
        return numbers;
    }

    // ---- Objects ----

    /** N G obj, a value, and endobj; or a stream whose length ends exactly at endstream. */
    private void object(Section section) throws SignException {
        int at = pos;
        Object n = atom();
        blank();
        Object g = atom();
        blank();
        if (!(n instanceof Long) || !(g instanceof Long) || !keyword("obj"))
            throw ambiguous("hay contenido que no es parte de ningún objeto (byte " + at + ")");
        long number = (Long) n, generation = (Long) g;
        if (number <= 0 || number > MAX_OBJECT_NUMBER || generation < 0 || generation > 65535)
            throw ambiguous("un objeto tiene un número imposible (byte " + at + ")");
        Defined d = new Defined((int) number, (int) generation, at, section.index);
        if (section.objects.put(d.number, d) != null)
            throw ambiguous("el objeto " + number + " aparece dos veces en la misma sección");
        definedAt.put(at, d);
        Object value = value(-1);
        blank();
        if (keyword("stream")) {
            d.streamDict = dictionary(value, "un flujo (objeto " + number + ")");
            if (pos < b.length && b[pos] == '\r' && pos + 1 < b.length && b[pos + 1] == '\n')
                pos += 2;
            else if (pos < b.length && b[pos] == '\n')
                pos++;
            else
                throw ambiguous("el flujo del objeto " + number + " no empieza en una línea nueva");
            d.dataFrom = pos;
            long length = length(d, section);
            if (length < 0 || length > b.length - pos)
                throw ambiguous("la longitud del flujo del objeto " + number + " no termina en endstream");
            pos += (int) length;
            d.dataTo = pos;
            if (pos < b.length && b[pos] == '\r')
                pos++;
            if (pos < b.length && b[pos] == '\n')
                pos++;
            if (!keyword("endstream"))
                throw ambiguous("la longitud del flujo del objeto " + number + " no termina en endstream");
            blank();
        } else if (value instanceof Long) {
            d.value = value;
        }
        if (!keyword("endobj"))
            throw ambiguous("el objeto " + number + " no termina en endobj");
    }

    /** A stream's /Length: given, or an integer object of this section or an earlier one. */
    private long length(Defined stream, Section section) throws SignException {
        Object length = stream.streamDict.get("Length");
        if (length instanceof Long)
            return (Long) length;
        if (!(length instanceof Ref))
            throw ambiguous("el flujo del objeto " + stream.number + " no dice su longitud");
        Ref ref = (Ref) length;
        // Often written after the stream: the first endstream gives the length, which the object
        // (the section's own, or else an earlier section's) must then confirm.
        Defined target = ref.number <= MAX_OBJECT_NUMBER ? section.objects.get((int) ref.number) : null;
        if (target != null)
            return target.generation == ref.generation && target.value instanceof Long ? (Long) target.value : -1;
        int end = indexOf("endstream", pos);
        if (end < 0)
            return -1;
        int dataEnd = end;
        if (dataEnd > pos && b[dataEnd - 1] == '\n')
            dataEnd--;
        if (dataEnd > pos && b[dataEnd - 1] == '\r')
            dataEnd--;
        pendingLengths.add(new long[] { stream.number, ref.number, ref.generation, dataEnd - pos, section.index });
        return dataEnd - pos;
    }

    /** Lengths taken from where endstream stands: stream, length object, its generation, length, section. */
    private final List<long[]> pendingLengths = new ArrayList<>();

    /** A length taken ahead of its object: the object, in that section or an earlier one, says the same. */
    private boolean sameLength(long[] p) {
        int number = (int) Math.min(p[1], MAX_OBJECT_NUMBER);
        for (int i = (int) p[4]; i >= 0; i--) {
            Defined d = sections.get(i).objects.get(number);
            if (d != null)
                return d.generation == p[2] && Long.valueOf(p[3]).equals(d.value);
        }
        return false;
    }

    private int indexOf(String word, int at) {
        byte[] w = word.getBytes(StandardCharsets.ISO_8859_1);
        outer:
        for (int i = at; i + w.length <= b.length; i++) {
            for (int j = 0; j < w.length; j++)
                if (b[i + j] != w[j])
                    continue outer;
            return i;
        }
        return -1;
    }

    // ---- Cross-reference tables and streams ----

    /** Subsections of entries: offset (10 digits), generation (5 digits), n or f. */
    private void table(Section section) throws SignException {
        while (true) {
            blank();
            if (pos >= b.length || !isDigit(b[pos]))
                return;
            Object start = atom();
            blank();
            Object count = atom();
            if (!(start instanceof Long) || !(count instanceof Long) || (Long) start < 0 || (Long) count < 0
                    || (Long) start + (Long) count > MAX_OBJECT_NUMBER + 1L)
                throw ambiguous("una tabla de referencias está dañada");
            for (long i = 0; i < (Long) count; i++) {
                blank();
                int at = pos;
                if (pos + 18 > b.length || !digits(pos, 10) || b[pos + 10] != ' ' || !digits(pos + 11, 5)
                        || b[pos + 16] != ' ' || b[pos + 17] != 'n' && b[pos + 17] != 'f'
                        || pos + 18 < b.length && !isWhite(b[pos + 18]))
                    throw ambiguous("una tabla de referencias está dañada (byte " + at + ")");
                long offset = number(pos, 10), generation = number(pos + 11, 5);
                pos += 18;
                put(section, (int) ((Long) start + i), new Entry(b[at + 17] == 'n' ? 1 : 0, offset, generation));
            }
        }
    }

    private void put(Section section, int number, Entry entry) throws SignException {
        if (section.entries.put(number, entry) != null)
            throw ambiguous("el objeto " + number + " aparece dos veces en la misma sección");
    }

    /** The entries of a cross-reference stream: /W widths over /Index ranges. */
    private void streamEntries(Section section) throws SignException {
        Defined xref = definedAt.get(section.xrefAt);
        Map<String, Object> dict = xref.streamDict;
        List<?> w = dict.get("W") instanceof List ? (List<?>) dict.get("W") : null;
        Object size = dict.get("Size");
        if (w == null || w.size() != 3 || !(size instanceof Long))
            throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
        int[] widths = new int[3];
        for (int i = 0; i < 3; i++) {
            if (!(w.get(i) instanceof Long) || (Long) w.get(i) < 0 || (Long) w.get(i) > 8)
                throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
            widths[i] = (int) (long) (Long) w.get(i);
        }
        List<?> index = dict.get("Index") instanceof List ? (List<?>) dict.get("Index")
                                                          : dict.containsKey("Index") ? null : List.of(0L, size);
        if (index == null || index.size() % 2 != 0)
            throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
        byte[] data = decoded(xref);
        int width = widths[0] + widths[1] + widths[2], at = 0;
        for (int r = 0; r < index.size(); r += 2) {
            if (!(index.get(r) instanceof Long) || !(index.get(r + 1) instanceof Long) || (Long) index.get(r) < 0
                    || (Long) index.get(r + 1) < 0 || (Long) index.get(r) + (Long) index.get(r + 1) > MAX_OBJECT_NUMBER + 1L)
                throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
            long first = (Long) index.get(r), count = (Long) index.get(r + 1);
            if (count * width > data.length - at)
                throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
            for (long i = 0; i < count; i++, at += width) {
                long type = widths[0] == 0 ? 1 : field(data, at, widths[0]);
                long x = field(data, at + widths[0], widths[1]), y = field(data, at + widths[0] + widths[1], widths[2]);
                if (type > 2)
                    throw ambiguous("un índice de referencias tiene entradas de un tipo desconocido (objeto "
                            + xref.number + ")");
                put(section, (int) (first + i), new Entry((int) type, x, y));
            }
        }
        if (at != data.length)
            throw ambiguous("un índice de referencias está dañado (objeto " + xref.number + ")");
    }

    private static long field(byte[] data, int at, int width) {
        long v = 0;
        for (int i = 0; i < width; i++)
            v = v << 8 | (data[at + i] & 0xff);
        return v;
    }

    /** A stream's data decoded: stored plain, or deflated with or without a PNG predictor. */
    private byte[] decoded(Defined d) throws SignException {
        byte[] raw = Arrays.copyOfRange(b, d.dataFrom, d.dataTo);
        Object filter = d.streamDict.get("Filter"), parms = d.streamDict.get("DecodeParms");
        if (filter instanceof List && ((List<?>) filter).size() == 1) {
            filter = ((List<?>) filter).get(0);
            parms = parms instanceof List && ((List<?>) parms).size() == 1 ? ((List<?>) parms).get(0) : parms;
        }
        if (filter == null)
            return raw;
        if (!"FlateDecode".equals(filter))
            throw uncheckable("una codificación de flujo de objetos o de referencias");
        byte[] data = Inflation.inflate(raw, decodingRoom);
        if (data == null)
            throw new SignException("El documento que devolvió el servicio de firma es demasiado grande para revisarlo.");
        decodingRoom -= data.length;
        if (parms == null || parms == NULL)
            return data;
        Map<String, Object> p = dictionary(parms, "los parámetros de un flujo");
        long predictor = p.get("Predictor") instanceof Long ? (Long) p.get("Predictor") : 1;
        if (predictor == 1)
            return data;
        long columns = p.get("Columns") instanceof Long ? (Long) p.get("Columns") : 1;
        long colors = p.get("Colors") instanceof Long ? (Long) p.get("Colors") : 1;
        long bits = p.get("BitsPerComponent") instanceof Long ? (Long) p.get("BitsPerComponent") : 8;
        if (predictor < 10 || predictor > 15 || bits != 8 || colors < 1 || colors > 4 || columns < 1 || columns > 1 << 20)
            throw uncheckable("un predictor de flujo");
        byte[] plain = Inflation.unpredict(data, (int) (columns * colors), (int) colors);
        if (plain == null)
            throw ambiguous("un flujo predicho está dañado (objeto " + d.number + ")");
        return plain;
    }

    // ---- Values ----

    /**
     * One value at pos, without recursion: nested arrays and dictionaries on a stack of their own.
     * Dictionaries keep their entries (keys decoded, each once); to: where the value must end, or
     * -1 for the whole buffer.
     */
    private Object value(int to) throws SignException {
        int end = to < 0 ? b.length : to;
        List<Object> stack = new ArrayList<>(); // List (array) or Map (dictionary) under construction
        List<String> keys = new ArrayList<>(); // for each open dictionary: the key waiting for its value
        while (true) {
            blank();
            if (pos >= end)
                throw ambiguous("un objeto está incompleto (byte " + pos + ")");
            byte c = b[pos];
            Object v;
            if (c == '[' || c == '<' && pos + 1 < end && b[pos + 1] == '<') {
                if (stack.size() == MAX_DEPTH)
                    throw tooDeep();
                pos += c == '[' ? 1 : 2;
                stack.add(c == '[' ? new ArrayList<>() : new HashMap<String, Object>());
                keys.add(null);
                continue;
            } else if (c == ']' || c == '>' && pos + 1 < end && b[pos + 1] == '>') {
                Object top = stack.isEmpty() ? null : stack.get(stack.size() - 1);
                if (c == ']' ? !(top instanceof List) : !(top instanceof Map) || keys.get(keys.size() - 1) != null)
                    throw ambiguous("un arreglo o un diccionario está mal cerrado (byte " + pos + ")");
                pos += c == ']' ? 1 : 2;
                stack.remove(stack.size() - 1);
                keys.remove(keys.size() - 1);
                v = top;
            } else {
                v = atom();
                if (v instanceof Long)
                    v = maybeReference((Long) v, end);
            }
            if (stack.isEmpty())
                return v;
            Object top = stack.get(stack.size() - 1);
            if (top instanceof List) {
                @SuppressWarnings("unchecked")
                List<Object> list = (List<Object>) top;
                list.add(v);
            } else {
                @SuppressWarnings("unchecked")
                Map<String, Object> dict = (Map<String, Object>) top;
                String key = keys.get(keys.size() - 1);
                if (key == null) {
                    if (!(v instanceof String))
                        throw ambiguous("un diccionario tiene una clave que no es un nombre (byte " + pos + ")");
                    keys.set(keys.size() - 1, (String) v);
                } else {
                    // Readers differ on which of two values they take.
                    if (dict.containsKey(key))
                        throw ambiguous("la clave /" + key + " aparece dos veces en un diccionario (byte " + pos + ")");
                    dict.put(key, v);
                    keys.set(keys.size() - 1, null);
                }
            }
        }
    }

    /** N G R after an integer N, or N alone. */
    private Object maybeReference(long n, int end) throws SignException {
        int saved = pos;
        blank();
        if (pos < end && isDigit(b[pos])) {
            Object g = atom();
            blank();
            if (g instanceof Long && pos < end && b[pos] == 'R' && (pos + 1 >= end || !isRegular(b[pos + 1]))) {
                pos++;
                return new Ref(n, (Long) g);
            }
        }
        pos = saved;
        return n;
    }

    /** One atom: a number (Long or Real), a name (a String, decoded), a string, true, false or null. */
    private Object atom() throws SignException {
        int at = pos;
        if (pos >= b.length)
            throw ambiguous("un objeto está incompleto (byte " + at + ")");
        byte c = b[pos];
        if (c == '/') {
            pos++;
            StringBuilder name = new StringBuilder();
            while (pos < b.length && isRegular(b[pos])) {
                if (b[pos] == '#' && pos + 2 < b.length && hex(b[pos + 1]) >= 0 && hex(b[pos + 2]) >= 0) {
                    name.append((char) (hex(b[pos + 1]) << 4 | hex(b[pos + 2])));
                    pos += 3;
                } else {
                    name.append((char) (b[pos++] & 0xff));
                }
            }
            return name.toString(); // strings are STRING: a String is a name
        }
        if (c == '(') {
            int depth = 0;
            for (; pos < b.length; pos++) {
                if (b[pos] == '\\')
                    pos++;
                else if (b[pos] == '(')
                    depth++;
                else if (b[pos] == ')' && --depth == 0) {
                    pos++;
                    return STRING;
                }
            }
            throw ambiguous("una cadena no termina (byte " + at + ")");
        }
        if (c == '<') {
            for (pos++; pos < b.length && b[pos] != '>'; pos++)
                if (hex(b[pos]) < 0 && !isWhite(b[pos]))
                    throw ambiguous("una cadena hexadecimal está dañada (byte " + at + ")");
            if (pos >= b.length)
                throw ambiguous("una cadena no termina (byte " + at + ")");
            pos++;
            return STRING;
        }
        if (isDigit(c) || c == '+' || c == '-' || c == '.') {
            int start = pos;
            boolean dot = false, digit = false;
            if (c == '+' || c == '-')
                pos++;
            for (; pos < b.length && (isDigit(b[pos]) || b[pos] == '.' && !dot); pos++) {
                dot |= b[pos] == '.';
                digit |= isDigit(b[pos]);
            }
            if (!digit || pos < b.length && isRegular(b[pos]))
                throw ambiguous("un número está mal escrito (byte " + at + ")");
            String text = new String(b, start, pos - start, StandardCharsets.ISO_8859_1);
            if (dot)
                return new Real(Double.parseDouble(text));
            if (text.length() > 18)
                throw ambiguous("un número es demasiado grande (byte " + at + ")");
            return Long.parseLong(text.startsWith("+") ? text.substring(1) : text);
        }
        if (keyword("true") || keyword("false"))
            return Boolean.TRUE;
        if (keyword("null"))
            return NULL;
        throw ambiguous("hay contenido que no es parte de ningún objeto (byte " + at + ")");
    }

    @SuppressWarnings("unchecked")
    private Map<String, Object> dictionary(Object value, String what) throws SignException {
        if (!(value instanceof Map))
            throw ambiguous(what + " no es un diccionario");
        return (Map<String, Object>) value;
    }

    // ---- Bytes ----

    /** Blanks and comments, up to a %%EOF marker (which is a comment to all else). */
    private void blank() {
        while (pos < b.length) {
            byte c = b[pos];
            if (isWhite(c)) {
                pos++;
            } else if (c == '%' && !startsWith(pos, "%%EOF")) {
                while (pos < b.length && !eol(b[pos]))
                    pos++;
            } else {
                return;
            }
        }
    }

    /** The word at pos as a whole token: consumed and true, or untouched and false. */
    private boolean keyword(String word) {
        if (!startsWith(pos, word) || pos + word.length() < b.length && isRegular(b[pos + word.length()]))
            return false;
        pos += word.length();
        return true;
    }

    private boolean startsWith(int at, String word) {
        if (at < 0 || at + word.length() > b.length)
            return false;
        for (int i = 0; i < word.length(); i++)
            if (b[at + i] != word.charAt(i))
                return false;
        return true;
    }

    private boolean digits(int at, int n) {
        for (int i = 0; i < n; i++)
            if (!isDigit(b[at + i]))
                return false;
        return true;
    }

    private long number(int at, int n) {
        long v = 0;
        for (int i = 0; i < n; i++)
            v = v * 10 + (b[at + i] - '0');
        return v;
    }

    private static boolean isDigit(byte c) {
        return c >= '0' && c <= '9';
    }

    private static boolean eol(byte c) {
        return c == '\n' || c == '\r';
    }

    private static boolean isWhite(byte c) {
        return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
    }

    private static boolean isDelimiter(byte c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
                || c == '%';
    }

    private static boolean isRegular(byte c) {
        return !isWhite(c) && !isDelimiter(c);
    }

    private static int hex(byte c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }

    /** The number after the last startxref of the bytes sent, or -1: where their own chain starts. */
    private static long lastStartxref(byte[] sent) {
        byte[] word = "startxref".getBytes(StandardCharsets.ISO_8859_1);
        for (int i = sent.length - word.length; i >= 0; i--) {
            if (!Arrays.equals(sent, i, i + word.length, word, 0, word.length))
                continue;
            int p = i + word.length;
            while (p < sent.length && isWhite(sent[p]))
                p++;
            long v = 0;
            int digits = 0;
            for (; p < sent.length && isDigit(sent[p]) && digits < 18; p++, digits++)
                v = v * 10 + (sent[p] - '0');
            return digits == 0 ? -1 : v;
        }
        return -1;
    }
}
