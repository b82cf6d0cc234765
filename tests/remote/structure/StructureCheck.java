package plumark;

import backendkit.SignException;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.function.IntSupplier;
import org.apache.pdfbox.pdmodel.PDDocument;

/**
 * The structural reader on its own, over answers honest signers write (made at test time):
 *
 *   honest             every one is taken as it is
 *   mutations N SEED   N mutations of them (bytes flipped, cut, digits changed, sections repeated
 *                      or moved, pieces swapped, copied or dropped), each refused cleanly or taken,
 *                      within a second
 *
 * Prints what failed and exits 1 when anything did.
 */
public final class StructureCheck {
    private StructureCheck() {
    }

    public static void main(String[] args) throws Exception {
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.NoOpLog");
        List<SignedSamples.Answer> answers = new SignedSamples().all();
        int failures = args[0].equals("honest") ? honest(answers)
                                                : mutations(answers, Integer.parseInt(args[1]), Long.parseLong(args[2]));
        System.out.println(failures == 0 ? "PASS" : "FAIL: " + failures);
        System.exit(failures == 0 ? 0 : 1);
    }

    private static int honest(List<SignedSamples.Answer> answers) throws Exception {
        int failures = 0;
        for (SignedSamples.Answer a : answers) {
            try (PDDocument sent = PDDocument.load(a.sent)) {
                Structure s = Structure.read(a.signed, a.sent);
                s.keeps(sent.getDocument().getXrefTable().keySet());
                System.out.println("taken: " + a.name + (s.appended() ? ", appended" : ", written anew") + ", sections "
                        + Arrays.toString(s.sectionEnds()));
            } catch (SignException e) {
                failures++;
                System.out.println("REFUSED: " + a.name + ": " + e.getMessage());
            }
        }
        return failures;
    }

    private static int mutations(List<SignedSamples.Answer> answers, int count, long seed) throws Exception {
        Random random = new Random(seed);
        ExecutorService runner = Executors.newSingleThreadExecutor(r -> {
            Thread t = new Thread(r);
            t.setDaemon(true);
            return t;
        });
        int failures = 0, refused = 0;
        long slowest = 0;
        for (int i = 0; i < count; i++) {
            SignedSamples.Answer a = answers.get(random.nextInt(answers.size()));
            Structure honest = Structure.read(a.signed, a.sent);
            int from = honest.appended() ? a.sent.length : 0;
            int kind = random.nextInt(KINDS);
            byte[] mutated = mutate(a.signed, from, honest.sectionEnds(), kind, random);
            long start = System.nanoTime();
            Future<?> run = runner.submit(() -> {
                Structure.read(mutated, a.sent);
                return null;
            });
            String failure = null;
            try {
                run.get(1, TimeUnit.SECONDS);
            } catch (TimeoutException e) {
                failure = "no outcome within a second";
                run.cancel(true);
            } catch (java.util.concurrent.ExecutionException e) {
                if (e.getCause() instanceof SignException)
                    refused++;
                else
                    failure = trace(e.getCause());
            }
            slowest = Math.max(slowest, System.nanoTime() - start);
            if (failure != null) {
                failures++;
                System.out.println("mutation " + i + " (" + a.name + ", kind " + kind + "): " + failure);
                if (failure.startsWith("no outcome")) { // the runner is stuck with it
                    runner.shutdownNow();
                    return failures;
                }
            }
        }
        runner.shutdownNow();
        System.out.printf("%d mutations: %d refused, %d taken; slowest %.1f ms%n", count, refused, count - refused - failures,
                slowest / 1e6);
        return failures;
    }

    private static final int KINDS = 8;

    /**
     * The offsets a mutation starts at: what the signer wrote but the signature's value, whose
     * kilobytes of hexadecimal digits would take most mutations and tell nothing of the structure.
     */
    private static int[] places(byte[] pdf, int from) {
        String text = new String(pdf, StandardCharsets.ISO_8859_1);
        int[] places = new int[pdf.length - from];
        int n = 0;
        for (int at = from; at < pdf.length;) {
            int value = text.indexOf("/Contents <", at);
            int end = value < 0 ? pdf.length : value + "/Contents <".length();
            while (at < end)
                places[n++] = at++;
            if (value >= 0)
                at = Math.max(at, text.indexOf('>', end) < 0 ? pdf.length : text.indexOf('>', end));
        }
        return Arrays.copyOf(places, n);
    }

    /** One mutation of what the signer wrote (the bytes sent stay as they were). */
    private static byte[] mutate(byte[] pdf, int from, int[] ends, int kind, Random r) {
        int[] places = places(pdf, from);
        IntSupplier place = () -> places[r.nextInt(places.length)];
        switch (kind) {
        case 0: { // a few bytes flipped
            byte[] m = pdf.clone();
            for (int n = 1 + r.nextInt(4); n > 0; n--)
                m[place.getAsInt()] ^= (byte) (1 << r.nextInt(8));
            return m;
        }
        case 1: // cut short
            return Arrays.copyOf(pdf, place.getAsInt());
        case 2: { // a digit changed: offsets, lengths, numbers
            byte[] m = pdf.clone();
            for (int tries = 0; tries < 1000; tries++) {
                int at = place.getAsInt();
                if (m[at] >= '0' && m[at] <= '9') {
                    m[at] = (byte) ('0' + r.nextInt(10));
                    break;
                }
            }
            return m;
        }
        case 3: { // the last section repeated
            int start = ends.length > 1 ? ends[ends.length - 2] : from;
            return concat(pdf, Arrays.copyOfRange(pdf, start, pdf.length));
        }
        case 4: { // two pieces swapped
            int a = place.getAsInt(), b = place.getAsInt();
            int lo = Math.min(a, b), hi = Math.max(a, b), mid = lo + (hi - lo) / 2;
            return concat(Arrays.copyOf(pdf, lo), Arrays.copyOfRange(pdf, mid, hi), Arrays.copyOfRange(pdf, lo, mid),
                    Arrays.copyOfRange(pdf, hi, pdf.length));
        }
        case 5: { // a piece copied elsewhere
            int a = place.getAsInt(), n = Math.min(1 + r.nextInt(200), pdf.length - a), at = place.getAsInt();
            return concat(Arrays.copyOf(pdf, at), Arrays.copyOfRange(pdf, a, a + n), Arrays.copyOfRange(pdf, at, pdf.length));
        }
        case 6: { // the last section moved ahead of the one before it
            if (ends.length < 2)
                return Arrays.copyOf(pdf, pdf.length - 1);
            int last = ends[ends.length - 2], before = ends.length > 2 ? ends[ends.length - 3] : from;
            return concat(Arrays.copyOf(pdf, before), Arrays.copyOfRange(pdf, last, pdf.length),
                    Arrays.copyOfRange(pdf, before, last));
        }
        default: { // a piece dropped
            int a = place.getAsInt(), n = Math.min(1 + r.nextInt(200), pdf.length - a);
            return concat(Arrays.copyOf(pdf, a), Arrays.copyOfRange(pdf, a + n, pdf.length));
        }
        }
    }

    private static byte[] concat(byte[]... parts) {
        List<byte[]> list = new ArrayList<>(Arrays.asList(parts));
        int n = 0;
        for (byte[] p : list)
            n += p.length;
        byte[] out = new byte[n];
        int at = 0;
        for (byte[] p : list) {
            System.arraycopy(p, 0, out, at, p.length);
            at += p.length;
        }
        return out;
    }

    private static String trace(Throwable t) {
        StringWriter w = new StringWriter();
        t.printStackTrace(new PrintWriter(w));
        return w.toString();
    }
}
