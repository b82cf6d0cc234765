import backendkit.SecretGuard;
import java.io.File;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The secret guard's cost in a cold runtime, as a back end pays it once a run: CPU time of the
 * main thread for the secrets of a remote signing registered and the two texts of a success
 * screened (the signer's name, the request number); one service error text; and a 2.4 KB HTML
 * error page. Each measure in a fresh runtime with the back ends' compiler options, N runs;
 * with a second class path (another build's guard classes, or its plumark.jar), the runs of the
 * two interleaved. Prints the medians in milliseconds.
 *
 *   java -jar guardcost.jar N [OTHER_CLASS_PATH]
 */
public final class GuardCost {
    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    public static void main(String[] args) throws Exception {
        if (args.length > 0 && args[0].equals("--once")) {
            once();
            return;
        }
        int runs = args.length > 0 ? Integer.parseInt(args[0]) : 15;
        String self = new File(GuardCost.class.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
        List<String> paths = new ArrayList<>(List.of(self));
        if (args.length > 1)
            paths.add(args[1] + File.pathSeparator + self);
        double[][][] figures = new double[paths.size()][3][runs];
        for (int run = 0; run < runs; run++)
            for (int p = 0; p < paths.size(); p++) {
                String[] said = child(paths.get(p)).trim().split(" ");
                for (int k = 0; k < 3; k++)
                    figures[p][k][run] = Double.parseDouble(said[k]);
            }
        for (int p = 0; p < paths.size(); p++)
            System.out.printf("%-6s setup and success %.2f ms, error text %.2f ms, HTML page %.2f ms%n",
                    p == 0 ? "this" : "other", median(figures[p][0]), median(figures[p][1]), median(figures[p][2]));
    }

    private static String child(String classPath) throws Exception {
        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        Process p = new ProcessBuilder(java, "-XX:TieredStopAtLevel=1", "-XX:CICompilerCount=1", "-XX:+UseSerialGC",
                "-XX:-UsePerfData", "-cp", classPath, "GuardCost", "--once")
                            .redirectErrorStream(true)
                            .start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (p.waitFor() != 0)
            throw new IllegalStateException(out);
        return out;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    private static void once() {
        cpu(); // the management classes loaded before anything is measured
        long start = cpu();
        SecretGuard guard = new SecretGuard();
        String jwt = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJlbnRpdHkiOiJTdWJzZWNyZXRhcsOtYSIsInJ1biI6IjExMTExMTExIn0"
                + ".Xq3mYl0N3dJ0yB8m7tqk4t5w7a1hFq0m2PZ3Rk9o1cE";
        for (String secret : List.of("api-token-5e1f0c9a77", "secreto-ñandú-4b8d21", "704215", jwt,
                     jwt.substring(jwt.lastIndexOf('.') + 1)))
            guard.add(secret);
        boolean held = guard.holdsSecret("CN=Servicio de Firma de Prueba, O=Pruebas, C=CL") | guard.holdsSecret("4711");
        long success = cpu();
        held |= guard.holdsSecret("El servicio de firma respondió con el error HTTP 401: OTP no válido");
        long error = cpu();
        StringBuilder page = new StringBuilder("<html><head><title>Error 500 &ndash; Se&ntilde;al perdida</title></head><body>");
        for (int i = 0; i < 20; i++)
            page.append("<p>&quot;A&ntilde;o fiscal 2025&quot; no est&aacute; disponible &amp; reintente. Ref ")
                    .append(Integer.toHexString(0x9f86d081 + i))
                    .append("884c7d659a2feaa0c55ad015</p>\n");
        held |= guard.holdsSecret(page.append("</body></html>").toString());
        long html = cpu();
        if (held)
            throw new IllegalStateException("an innocent text withheld");
        System.out.printf("%.3f %.3f %.3f%n", (success - start) / 1e6, (error - success) / 1e6, (html - error) / 1e6);
    }

    private static long cpu() {
        return THREADS.getCurrentThreadCpuTime();
    }
}
