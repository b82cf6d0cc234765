package backendkit;

import java.awt.geom.AffineTransform;
import java.awt.geom.Point2D;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/**
 * Maps a page as it is shown (the crop box turned by the page's /Rotate, origin at its bottom
 * left) into the page's own user space, where annotations and content live.
 */
public final class PageGeometry {
    private final PDRectangle crop;
    private final int rotation; // 0, 90, 180 or 270, clockwise as shown

    public PageGeometry(PDRectangle crop, int rotation) {
        this.crop = crop;
        this.rotation = ((rotation % 360) + 360) % 360;
    }

    public PageGeometry(PDPage page) {
        this(page.getCropBox(), page.getRotation());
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
