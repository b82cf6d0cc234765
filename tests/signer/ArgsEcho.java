import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Map;
import java.util.TreeMap;

// A stand-in back end: writes, into its working directory, the arguments it received, its
// environment and the options the JVM took, then prints a result block with accents.
public class ArgsEcho {
    private static void write(String name, StringBuilder text) throws Exception {
        Files.write(Paths.get(name), text.toString().getBytes(StandardCharsets.UTF_8));
    }

    public static void main(String[] args) throws Exception {
        StringBuilder b = new StringBuilder();
        for (String a : args)
            b.append(a).append('\0');
        write("java-args.bin", b);
        b.setLength(0);
        for (Map.Entry<String, String> e : new TreeMap<>(System.getenv()).entrySet())
            b.append(e.getKey()).append('=').append(e.getValue()).append('\0');
        write("java-env.bin", b);
        b.setLength(0);
        for (String p : new String[] {"java.io.tmpdir", "logback.configurationFile", "file.encoding"})
            b.append(p).append('=').append(System.getProperty(p, "")).append('\0');
        write("java-props.bin", b);
        System.out.print("{\"resultado\":\"sí, ñandú\"}");
    }
}
