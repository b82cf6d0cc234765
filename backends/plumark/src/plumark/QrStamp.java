package plumark;

import backendkit.PageGeometry;
import backendkit.ShownRect;
import backendkit.SignException;
import com.google.zxing.EncodeHintType;
import com.google.zxing.WriterException;
import com.google.zxing.qrcode.decoder.ErrorCorrectionLevel;
import com.google.zxing.qrcode.encoder.ByteMatrix;
import com.google.zxing.qrcode.encoder.Encoder;
import com.google.zxing.qrcode.encoder.QRCode;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDType0Font;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.util.Matrix;

/**
 * A QR code with the document's subject and the validator's address beside it, drawn into the
 * page's content in a corner of the page as shown, clear of the signature's rectangle. It goes
 * into the document before the document is signed: a stamp added later would break the signature.
 */
final class QrStamp {
    private static final float MARGIN = 18; // from the page's edges
    private static final float PAD = 4; // white around the code and the text
    private static final float CODE = 64; // the code's side
    private static final float GAP = 6; // between the code and the text
    private static final float FONT_SIZE = 7;
    private static final float LEADING = 9;
    private static final float MAX_TEXT_WIDTH = 200;
    private static final int MAX_LINES = (int) (CODE / LEADING);
    /** Fonts that hold every Spanish letter and embed in a few kilobytes; Helvetica if none is there. */
    private static final String[] FONTS = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"};

    private final PDDocument doc;
    private final PDPage page;
    private final PageGeometry geometry;
    private PDFont font;

    QrStamp(PDDocument doc, PDPage page) {
        this.doc = doc;
        this.page = page;
        this.geometry = new PageGeometry(page);
    }

    /** Stamps the code; keep, when not null, is the signature's rectangle on the page as shown. */
    void stamp(String value, String subject, String validatorUrl, ShownRect keep, int pageNumber)
            throws SignException {
        ByteMatrix code = encode(value);
        try {
            font = loadFont();
            float textWidth = (float) Math.min(MAX_TEXT_WIDTH,
                    geometry.shownWidth() - 2 * MARGIN - 2 * PAD - CODE - GAP);
            List<String> lines = new ArrayList<>();
            if (textWidth >= 40) {
                lines.addAll(wrap(subject, textWidth));
                lines.addAll(wrap(validatorUrl, textWidth));
            }
            if (lines.size() > MAX_LINES) {
                lines = new ArrayList<>(lines.subList(0, MAX_LINES));
                lines.set(MAX_LINES - 1, lines.get(MAX_LINES - 1) + "…");
            }
            float widest = 0;
            for (String line : lines)
                widest = Math.max(widest, width(line));
            float w = 2 * PAD + CODE + (lines.isEmpty() ? 0 : GAP + widest);
            float h = 2 * PAD + CODE;
            ShownRect box = place(w, h, keep);
            if (box == null)
                throw new SignException("No hay lugar en la página " + pageNumber
                        + " para el código QR sin cubrir la firma.");
            draw(code, lines, box);
            if (font.willBeSubset())
                font.subset();
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo agregar el código QR al documento.", e);
        }
    }

    private static ByteMatrix encode(String value) throws SignException {
        try {
            QRCode qr = Encoder.encode(value, ErrorCorrectionLevel.M,
                    Map.of(EncodeHintType.CHARACTER_SET, "UTF-8"));
            return qr.getMatrix();
        } catch (WriterException | RuntimeException e) {
            throw new SignException("El contenido del código QR es demasiado largo.", e);
        }
    }

    /** The first corner of the page as shown where the stamp fits and stays clear of keep. */
    private ShownRect place(float w, float h, ShownRect keep) {
        double pw = geometry.shownWidth(), ph = geometry.shownHeight();
        if (w + 2 * MARGIN > pw || h + 2 * MARGIN > ph)
            return null;
        double[][] corners = {{MARGIN, MARGIN}, {pw - MARGIN - w, MARGIN}, {MARGIN, ph - MARGIN - h},
                {pw - MARGIN - w, ph - MARGIN - h}};
        for (double[] c : corners) {
            ShownRect box = new ShownRect(c[0], c[1], c[0] + w, c[1] + h);
            if (keep == null || !box.intersects(keep))
                return box;
        }
        return null;
    }

    private void draw(ByteMatrix code, List<String> lines, ShownRect box) throws IOException {
        try (PDPageContentStream content =
                        new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
            // Drawn upright on the page as shown, whatever the page's rotation and crop box.
            content.transform(new Matrix(geometry.shownToUser()));
            content.setNonStrokingColor(1f, 1f, 1f);
            content.addRect((float) box.llx, (float) box.lly, (float) box.width(), (float) box.height());
            content.fill();
            content.setNonStrokingColor(0f, 0f, 0f);
            float module = CODE / code.getWidth();
            float x0 = (float) box.llx + PAD, top = (float) box.ury - PAD;
            for (int y = 0; y < code.getHeight(); y++) {
                // One rectangle for each run of dark modules in a row.
                for (int x = 0; x < code.getWidth();) {
                    if (code.get(x, y) != 1) {
                        x++;
                        continue;
                    }
                    int end = x;
                    while (end < code.getWidth() && code.get(end, y) == 1)
                        end++;
                    content.addRect(x0 + x * module, top - (y + 1) * module, (end - x) * module, module);
                    x = end;
                }
            }
            content.fill();
            if (lines.isEmpty())
                return;
            content.beginText();
            content.setFont(font, FONT_SIZE);
            content.setLeading(LEADING);
            content.newLineAtOffset(x0 + CODE + GAP, top - FONT_SIZE);
            for (String line : lines) {
                content.showText(line);
                content.newLine();
            }
            content.endText();
        }
    }

    /** Words to lines no wider than width; a word wider than that (an address) is cut anywhere. */
    private List<String> wrap(String text, float width) throws IOException {
        List<String> lines = new ArrayList<>();
        StringBuilder line = new StringBuilder();
        for (String word : printable(text).trim().split("\\s+")) {
            if (word.isEmpty())
                continue;
            String joined = line.length() == 0 ? word : line + " " + word;
            if (width(joined) <= width) {
                line.setLength(0);
                line.append(joined);
                continue;
            }
            if (line.length() > 0)
                lines.add(line.toString());
            line.setLength(0);
            for (int i = 0; i < word.length();) {
                int end = i + 1;
                while (end < word.length() && width(word.substring(i, end + 1)) <= width)
                    end++;
                if (end < word.length()) {
                    lines.add(word.substring(i, end));
                } else {
                    line.append(word.substring(i));
                }
                i = end;
            }
        }
        if (line.length() > 0)
            lines.add(line.toString());
        return lines;
    }

    private float width(String text) throws IOException {
        return font.getStringWidth(text) / 1000 * FONT_SIZE;
    }

    /** Characters the font cannot show become "?", so that an odd character never fails a signing. */
    private String printable(String text) {
        StringBuilder out = new StringBuilder();
        text.codePoints().forEach(cp -> {
            String ch = new String(Character.toChars(cp));
            try {
                font.encode(ch);
                out.append(ch);
            } catch (IOException | IllegalArgumentException e) {
                out.append(Character.isWhitespace(cp) ? " " : "?");
            }
        });
        return out.toString();
    }

    private PDFont loadFont() throws IOException {
        for (String path : FONTS) {
            File file = new File(path);
            if (file.isFile())
                return PDType0Font.load(doc, file);
        }
        return PDType1Font.HELVETICA;
    }
}
