package backendkit;

import java.time.Duration;
import java.time.Instant;
import java.util.concurrent.TimeUnit;

/**
 * The time limit of a whole run, counted from the start of the process: reading the document,
 * decoding the picture, opening the key store or the token, the exchange with a service and the
 * check of its answer all fall within it. Past it, a watchdog ends the process with the reason, whatever it is doing (a
 * picture decoder cannot be interrupted); once the signed file is being written, the run is
 * let finish.
 */
public final class RunDeadline {
    /** Left to the exchange to end on its own past the limit, with its more precise reason. */
    private static final long GRACE_NANOS = TimeUnit.SECONDS.toNanos(1);

    public final int seconds;
    private final long end;
    private boolean writing;
    private boolean expired;

    private RunDeadline(int seconds) {
        this.seconds = seconds;
        this.end = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds) - sinceStart();
    }

    /** Starts the watchdog, which reports through report when the time is up. */
    public static RunDeadline start(int seconds, Report report) {
        RunDeadline deadline = new RunDeadline(seconds);
        new Watchdog(deadline, report).start();
        return deadline;
    }

    /** Named, not a lambda: the first lambda of its kind costs a cold runtime milliseconds. */
    private static final class Watchdog extends Thread {
        private final RunDeadline deadline;
        private final Report report;

        Watchdog(RunDeadline deadline, Report report) {
            super("run-deadline");
            this.deadline = deadline;
            this.report = report;
            setDaemon(true);
        }

        @Override
        public void run() {
            deadline.watch(report);
        }
    }

    /** The time left, never below zero. */
    public long remainingNanos() {
        return Math.max(0, end - System.nanoTime());
    }

    /**
     * Called once the signed document is in hand and checked: from here on the run writes it
     * and ends. When the watchdog has already fired, this waits for it to end the process.
     */
    public synchronized void startWriting() {
        while (expired) {
            try {
                wait();
            } catch (InterruptedException e) {
                // nothing to do but wait for the end
            }
        }
        writing = true;
    }

    private void watch(Report report) {
        try {
            for (long left; (left = end + GRACE_NANOS - System.nanoTime()) > 0;)
                TimeUnit.NANOSECONDS.sleep(left);
        } catch (InterruptedException e) {
            return;
        }
        synchronized (this) {
            if (writing)
                return;
            expired = true;
        }
        report.abort("La firma no terminó dentro del tiempo límite de " + seconds + " s.");
    }

    /** The runtime's own start counts too; a clock set back or far forward counts as nothing. */
    private static long sinceStart() {
        Instant started = ProcessHandle.current().info().startInstant().orElse(null);
        if (started == null)
            return 0;
        Duration since = Duration.between(started, Instant.now());
        return since.isNegative() || since.getSeconds() > 60 ? 0 : since.toNanos();
    }
}
