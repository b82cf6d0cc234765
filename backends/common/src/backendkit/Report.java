package backendkit;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * What a back end tells the program, on standard output: brace blocks, one a line; on failure
 * the last line says why. The program logs every line and shows the last piece of output it reads
 * as the reason of a failure. Every text printed has the request's secrets blotted out, whatever
 * brought them there: a service's answer, an exception's text.
 */
public final class Report {
    /** One signing: prints its result blocks through the report, or throws the reason. */
    public interface Job {
        void run(Report report) throws SignException;
    }

    private static final int FAILED = 1;
    private static final String BLOTTED = "***";
    private final PrintStream out;
    /** Longest first, so that a secret holding another is blotted whole. */
    private final List<String> secrets = new ArrayList<>();
    /** The reason of a failure is told once, by whichever thread gets there first. */
    private boolean failed;

    public Report(PrintStream out) {
        this.out = out;
    }

    /** Standard output in UTF-8, whatever the locale says. */
    public static Report standardOutput() {
        return new Report(new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8));
    }

    /** Texts that never appear in what is printed from now on; null and empty ones are ignored. */
    public void hide(String... texts) {
        for (String text : texts) {
            if (text == null || text.isEmpty() || secrets.contains(text))
                continue;
            int at = 0;
            while (at < secrets.size() && secrets.get(at).length() >= text.length())
                at++;
            secrets.add(at, text);
        }
    }

    /** The text with every secret given to hide() blotted out. */
    public String blot(String text) {
        if (text == null)
            return "";
        for (String secret : secrets)
            text = text.replace(secret, BLOTTED);
        return text;
    }

    /**
     * Runs the job and returns the exit status: 0 when it ended normally, 1 when it failed. With
     * the system property traceProperty set to true, the cause of a failure goes to standard error.
     */
    public int run(String traceProperty, Job job) {
        try {
            job.run(this);
            out.flush();
            return 0;
        } catch (SignException e) {
            if (Boolean.getBoolean(traceProperty) && e.getCause() != null)
                trace(e.getCause());
            fail(e.getMessage());
        } catch (OutOfMemoryError e) { // the runtime bounds the heap; what the job held is free now
            if (Boolean.getBoolean(traceProperty))
                e.printStackTrace();
            fail("No hay memoria suficiente para firmar: el documento o la imagen de la firma son demasiado grandes.");
        } catch (Throwable e) { // anything unforeseen still ends with a reason, not a stack trace
            if (Boolean.getBoolean(traceProperty))
                trace(e);
            fail("Error inesperado al firmar: " + e);
        }
        return FAILED;
    }

    /** "{name=value}": braces and ";" would cut the block where the program reads it. */
    public void block(String name, String value) {
        out.println("{" + name + "=" + oneLine(blot(value)).replaceAll("[{};]", "_") + "}");
    }

    /** Standard error reaches the program's log too. */
    private void trace(Throwable e) {
        StringWriter text = new StringWriter();
        e.printStackTrace(new PrintWriter(text));
        System.err.print(blot(text.toString()));
        System.err.flush();
    }

    /**
     * Ends the process at once with the reason, from any thread: for a run that the job itself
     * cannot stop, past its time limit.
     */
    public void abort(String reason) {
        fail(reason);
        Runtime.getRuntime().halt(FAILED);
    }

    private synchronized void fail(String reason) {
        if (failed)
            return;
        failed = true;
        block("estado", "ERROR");
        block("mensaje", reason);
        out.flush();
        // The program reads its output in pieces as they come: give it the reason on its own,
        // after the blocks, so that the last piece is the reason alone.
        try {
            Thread.sleep(100);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        out.println(oneLine(blot(reason)));
        out.flush();
    }

    private static String oneLine(String text) {
        return (text == null ? "" : text).replaceAll("[\\x00-\\x1f\\x7f]", " ").trim();
    }

    /** PDFBox's routine warnings would reach the program's log; keep only errors. */
    public static void quietLogging() {
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.SimpleLog");
        System.setProperty("org.apache.commons.logging.simplelog.defaultlog", "error");
    }
}
