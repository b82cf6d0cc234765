package backendkit;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/**
 * What a back end tells the program, on standard output: brace blocks, one a line; on failure
 * the last line says why. The program logs every line and shows the last piece of output it reads
 * as the reason of a failure.
 */
public final class Report {
    /** One signing: prints its result blocks through the report, or throws the reason. */
    public interface Job {
        void run(Report report) throws SignException;
    }

    private static final int FAILED = 1;
    private final PrintStream out;

    public Report(PrintStream out) {
        this.out = out;
    }

    /** Standard output in UTF-8, whatever the locale says. */
    public static Report standardOutput() {
        return new Report(new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8));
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
                e.getCause().printStackTrace();
            fail(e.getMessage());
        } catch (OutOfMemoryError e) { // the runtime bounds the heap; what the job held is free now
            if (Boolean.getBoolean(traceProperty))
                e.printStackTrace();
            fail("No hay memoria suficiente para firmar: el documento o la imagen de la firma son demasiado grandes.");
        } catch (Throwable e) { // anything unforeseen still ends with a reason, not a stack trace
            if (Boolean.getBoolean(traceProperty))
                e.printStackTrace();
            fail("Error inesperado al firmar: " + e);
        }
        return FAILED;
    }

    /** "{name=value}": braces and ";" would cut the block where the program reads it. */
    public void block(String name, String value) {
        out.println("{" + name + "=" + oneLine(value).replaceAll("[{};]", "_") + "}");
    }

    private void fail(String reason) {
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
        out.println(oneLine(reason));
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
