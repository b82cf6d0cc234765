import com.google.zxing.BinaryBitmap;
import com.google.zxing.DecodeHintType;
import com.google.zxing.NotFoundException;
import com.google.zxing.Result;
import com.google.zxing.ResultPoint;
import com.google.zxing.common.HybridBinarizer;
import com.google.zxing.qrcode.QRCodeReader;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import javax.imageio.ImageIO;

/**
 * Reads the QR code of a page picture: prints the box of its finder patterns in pixels, top left
 * origin, as "x0 y0 x1 y1" on one line, then what it says. Exit status 1 when there is none.
 *
 * java -cp signingservice.jar QrDecode page.png
 */
public final class QrDecode {
    public static void main(String[] args) throws Exception {
        BufferedImage image = ImageIO.read(new File(args[0]));
        int w = image.getWidth(), h = image.getHeight();
        int[] pixels = image.getRGB(0, 0, w, h, null, 0, w);
        BinaryBitmap bitmap = new BinaryBitmap(new HybridBinarizer(new com.google.zxing.RGBLuminanceSource(w, h, pixels)));
        Result result;
        try {
            result = new QRCodeReader().decode(bitmap, Map.of(DecodeHintType.TRY_HARDER, Boolean.TRUE));
        } catch (NotFoundException e) {
            System.exit(1);
            return;
        }
        float x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (ResultPoint p : result.getResultPoints()) {
            x0 = Math.min(x0, p.getX());
            y0 = Math.min(y0, p.getY());
            x1 = Math.max(x1, p.getX());
            y1 = Math.max(y1, p.getY());
        }
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        out.printf("%.0f %.0f %.0f %.0f%n", x0, y0, x1, y1);
        out.println(result.getText());
    }
}
