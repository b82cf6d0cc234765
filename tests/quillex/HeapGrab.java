import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

// Takes memory in 16 MiB pieces, 2 GiB at most, until the runtime refuses more; then prints how
// many MiB it held and the most memory the process had resident (VmHWM, in KiB).
public class HeapGrab {
    public static void main(String[] args) throws Exception {
        List<byte[]> held = new ArrayList<>();
        long mib = 0;
        try {
            while (mib < 2048) {
                byte[] piece = new byte[16 << 20];
                Arrays.fill(piece, (byte) 1);
                held.add(piece);
                mib += 16;
            }
        } catch (OutOfMemoryError e) {
            held.clear();
        }
        String peak = "0";
        for (String line : Files.readAllLines(Path.of("/proc/self/status")))
            if (line.startsWith("VmHWM:"))
                peak = line.replaceAll("[^0-9]", "");
        System.out.println(mib + " " + peak);
    }
}
