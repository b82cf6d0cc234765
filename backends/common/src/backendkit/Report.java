package backendkit;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/**
 * What a back end tells the program, on standard output: brace blocks, one a line; on failure
 * the last line says why. The program logs every line and shows the last piece of output it reads
 * as the reason of a failure. Our own texts (reasons, notices, the user's paths) are printed as
 * they are: a short one-time password may well be part of a file's name. A text from elsewhere
 * (a service's answer, a library's exception) is shown only when it holds no secret, in any
 * spelling, and is withheld whole otherwise.
 */
public final class Report {
    /** One signing: prints its result blocks through the report, or throws the reason. */
    public interface Job {
        void run(Report report) throws SignException;
    }

    private static final int FAILED = 1;
    /** The failure was a wrong key-store password or token PIN. */
    public static final int PASSWORD_REFUSED = 3;
    private static final int MAX_SHOWN = 200;
    /**
     * How much of a long text is screened when only its start is shown: room for a secret
     * spelled many times over that begins in what is shown.
     */
    private static final int MAX_SCREENED = 64 << 10;
    private final PrintStream out;
    private final SecretGuard secrets = new SecretGuard();
    private String withheld = "el mensaje de la biblioteca contiene datos secretos; no se muestra";
    /** The reason of a failure is told once, by whichever thread gets there first. */
    private boolean failed;

    public Report(PrintStream out) {
        this.out = out;
    }

    /** Standard output in UTF-8, whatever the locale says. */
    public static Report standardOutput() {
        return new Report(new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8));
    }

    /** Secrets that no text from elsewhere may bring to the output from now on. */
    public void hide(String... texts) {
        for (String text : texts)
            secrets.add(text);
    }

    /** What is said instead of a text withheld for holding a secret. */
    public void withheldAs(String notice) {
        withheld = notice;
    }

    /** A text from elsewhere as it is, or the notice that it was withheld (also when too long to tell). */
    public String screened(String foreign) {
        if (foreign == null)
            return "";
        return foreign.length() > MAX_SCREENED || secrets.holdsSecret(foreign) ? withheld : foreign;
    }

    /**
     * A text from elsewhere on one line and short, cut after MAX_SHOWN characters; screened
     * before it is cut, so that no secret is left in part.
     */
    public String shown(String foreign) {
        String text = foreign == null ? "" : foreign.replaceAll("\\s+", " ").trim();
        text = screened(text.length() > MAX_SCREENED ? text.substring(0, MAX_SCREENED) : text);
        return text.length() > MAX_SHOWN ? text.substring(0, MAX_SHOWN) + "…" : text;
    }

    /**
     * Runs the job and returns the exit status: 0 when it ended normally, PASSWORD_REFUSED when
     * the password or PIN was wrong, 1 when it failed otherwise. With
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
            fail(withQuote(e.getMessage(), e.quoted() == null ? null : withoutJavaNames(shown(e.quoted()))));
            if (e.isPasswordRefused())
                return PASSWORD_REFUSED;
        } catch (OutOfMemoryError e) { // the runtime bounds the heap; what the job held is free now
            if (Boolean.getBoolean(traceProperty))
                e.printStackTrace();
            fail("No hay memoria suficiente para firmar: el documento o la imagen de la firma son demasiado grandes.");
        } catch (Throwable e) { // anything unforeseen still ends with a reason in our words, not a stack trace
            if (Boolean.getBoolean(traceProperty))
                trace(e);
            fail("Error inesperado al firmar.");
        }
        return FAILED;
    }

    /** Our message ending in ": " and the text it quotes; a full stop instead when nothing is left to quote. */
    private static String withQuote(String message, String quoted) {
        if (quoted == null)
            return message;
        if (quoted.isEmpty() && message.endsWith(": "))
            return message.substring(0, message.length() - 2) + ".";
        return message + quoted;
    }

    /**
     * A library's text without the names of Java's exceptions and errors that it quotes
     * ("java.io.IOException: "): the user is told what happened, not which class said so.
     */
    static String withoutJavaNames(String text) {
        return text.replaceAll("\\b(?:[a-z_$][\\w$]*\\.)+[A-Z][\\w$]*(?:Exception|Error)\\b:?\\s*"
                        + "|\\b[A-Z][\\w$]*(?:Exception|Error):\\s*",
                        "")
                .trim();
    }

    /** "{name=value}": braces and ";" would cut the block where the program reads it. */
    public void block(String name, String value) {
        out.println("{" + name + "=" + oneLine(value).replaceAll("[{};]", "_") + "}");
    }

    /** Standard error reaches the program's log too: each cause's text is screened. */
    private void trace(Throwable e) {
        StringBuilder text = new StringBuilder();
        int depth = 0; // a chain of causes may close on itself
        for (Throwable t = e; t != null && depth++ < 32; t = t.getCause()) {
            text.append(t == e ? "" : "Caused by: ").append(t.getClass().getName());
            if (t.getMessage() != null)
                text.append(": ").append(shown(t.getMessage()));
            text.append('\n');
            for (StackTraceElement frame : t.getStackTrace())
                text.append("\tat ").append(frame).append('\n');
        }
        System.err.print(text);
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
