package backendkit;

import java.awt.geom.AffineTransform;
import java.awt.geom.Point2D;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSNumber;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/**
 * Maps a page as it is shown (the crop box turned by the page's /Rotate, origin at its bottom
 * left) into the page's own user space, where annotations and content live.
 *
 * The user draws on poppler's picture of the page, so the page's boxes and rotation are read the
 * way poppler reads them, not the way PDFBox does: a crop box wider or taller than the media box
 * takes the media box's extent on that side, what is left is clipped to the media box, and only
 * an integer /Rotate of 90, 180 or 270 turns the page.
 */
public final class PageGeometry {
    /** What poppler takes for a page whose page tree names no usable media box. */
    private static final double[] LETTER = {0, 0, 612, 792};

    private final PDRectangle crop;
    private final int rotation; // 0, 90, 180 or 270, clockwise as shown
    /** The box entry that decides the page's area but is not four numbers; null when none is. */
    private final String malformedBox;

    public PageGeometry(PDRectangle crop, int rotation) {
        this.crop = crop;
        this.rotation = shownRotation(rotation);
        this.malformedBox = null;
    }

    /** The page as poppler shows it; page is one that SourcePdf.page found, with its way down. */
    public PageGeometry(PDPage page) {
        double[] media = LETTER.clone();
        double[] crop = null;
        long rotate = 0;
        String badMedia = null, badCrop = null;
        // Each node on the way down to the page may set the boxes and the rotation for what lies
        // under it; the crop box is measured against the media box at the page alone.
        for (COSDictionary node : PageTree.path(page)) {
            COSBase entry = node.getDictionaryObject(COSName.MEDIA_BOX);
            double[] box = readBox(entry);
            if (box != null)
                media = box;
            if (entry != null)
                badMedia = box == null ? "MediaBox" : null;
            entry = node.getDictionaryObject(COSName.CROP_BOX);
            box = readBox(entry);
            if (box != null)
                crop = box;
            if (entry != null)
                badCrop = box == null ? "CropBox" : null;
            COSBase turn = node.getDictionaryObject(COSName.ROTATE);
            // A real number, or an integer too large for poppler's int, leaves the rotation as it was.
            if (turn instanceof COSInteger && ((COSInteger) turn).longValue() == ((COSInteger) turn).intValue())
                rotate = ((COSInteger) turn).longValue();
        }
        if (crop != null) {
            if (crop[2] - crop[0] > media[2] - media[0]) {
                crop[0] = media[0];
                crop[2] = media[2];
            }
            if (crop[3] - crop[1] > media[3] - media[1]) {
                crop[1] = media[1];
                crop[3] = media[3];
            }
        }
        double[] shown = crop != null ? crop : media.clone();
        for (int i = 0; i < 4; i++) {
            double low = media[i % 2], high = media[i % 2 + 2];
            shown[i] = Math.min(Math.max(shown[i], low), high);
        }
        this.crop = new PDRectangle((float) shown[0], (float) shown[1], (float) (shown[2] - shown[0]),
                (float) (shown[3] - shown[1]));
        this.rotation = shownRotation(rotate);
        this.malformedBox = badMedia != null ? badMedia : badCrop;
    }

    /** Only a quarter turn turns the picture: poppler draws 45 or 91 upright. */
    private static int shownRotation(long rotate) {
        int r = Math.floorMod(rotate, 360);
        return r % 90 == 0 ? r : 0;
    }

    /** Four numbers, corners in either order; four zeros, like anything else, are not a box. */
    private static double[] readBox(COSBase entry) {
        if (!(entry instanceof COSArray) || ((COSArray) entry).size() != 4)
            return null;
        COSArray array = (COSArray) entry;
        double[] v = new double[4];
        boolean empty = true;
        for (int i = 0; i < 4; i++) {
            COSBase item = array.getObject(i);
            if (!(item instanceof COSNumber))
                return null;
            v[i] = ((COSNumber) item).floatValue();
            if (!Double.isFinite(v[i]))
                return null;
            empty &= v[i] == 0;
        }
        if (empty)
            return null;
        return new double[] {Math.min(v[0], v[2]), Math.min(v[1], v[3]), Math.max(v[0], v[2]),
                Math.max(v[1], v[3])};
    }

    /**
     * Refuses to place something on a page whose area other programs may read otherwise than the
     * preview did (a box that is not four numbers), or that shows nothing. what: what would go there.
     */
    public void checkPlaceable(int pageNumber, String what) throws SignException {
        if (malformedBox != null)
            throw new SignException("La página " + pageNumber + " tiene un recuadro /" + malformedBox
                    + " mal formado: no se puede saber dónde quedaría " + what + ".");
        if (!(crop.getWidth() > 0 && crop.getHeight() > 0))
            throw new SignException("La página " + pageNumber + " no muestra nada: no se puede ubicar en ella "
                    + what + ".");
    }

    /** The size of the page as shown. */
    public double shownWidth() {
        return rotation % 180 == 0 ? crop.getWidth() : crop.getHeight();
    }

    public double shownHeight() {
        return rotation % 180 == 0 ? crop.getHeight() : crop.getWidth();
    }

    /** The rectangle in user space. */
    public PDRectangle toUserSpace(ShownRect shown) {
        AffineTransform m = shownToUser();
        Point2D a = m.transform(new Point2D.Double(shown.llx, shown.lly), null);
        Point2D b = m.transform(new Point2D.Double(shown.urx, shown.ury), null);
        double x0 = Math.min(a.getX(), b.getX()), y0 = Math.min(a.getY(), b.getY());
        double x1 = Math.max(a.getX(), b.getX()), y1 = Math.max(a.getY(), b.getY());
        return new PDRectangle((float) x0, (float) y0, (float) (x1 - x0), (float) (y1 - y0));
    }

    /**
     * The appearance's matrix: it turns the upright drawing back against the page's rotation,
     * so that it reads upright once the viewer turns the page.
     */
    public AffineTransform appearanceMatrix() {
        return AffineTransform.getQuadrantRotateInstance(rotation / 90);
    }

    /** From the page as shown to user space: content drawn upright through it reads upright. */
    public AffineTransform shownToUser() {
        double w = crop.getWidth(), h = crop.getHeight();
        // Each column: where the shown x and y axes point in user space, then the shown origin.
        AffineTransform m;
        switch (rotation) {
        case 90:
            m = new AffineTransform(0, 1, -1, 0, w, 0);
            break;
        case 180:
            m = new AffineTransform(-1, 0, 0, -1, w, h);
            break;
        case 270:
            m = new AffineTransform(0, -1, 1, 0, 0, h);
            break;
        default:
            m = new AffineTransform();
        }
        m.preConcatenate(AffineTransform.getTranslateInstance(crop.getLowerLeftX(), crop.getLowerLeftY()));
        return m;
    }
}
