package quillex;

import java.awt.geom.AffineTransform;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/**
 * Maps a rectangle drawn on a page as it is shown (the crop box turned by the page's /Rotate,
 * origin at its bottom left) into the page's own user space, where annotations live.
 */
final class PageGeometry {
    private final PDRectangle crop;
    private final int rotation; // 0, 90, 180 or 270, clockwise as shown

    PageGeometry(PDRectangle crop, int rotation) {
        this.crop = crop;
        this.rotation = ((rotation % 360) + 360) % 360;
    }

    /** The rectangle in user space. */
    PDRectangle toUserSpace(Options.Rect shown) {
        double[] a = toUser(shown.llx, shown.lly);
        double[] b = toUser(shown.urx, shown.ury);
        double x0 = Math.min(a[0], b[0]), y0 = Math.min(a[1], b[1]);
        double x1 = Math.max(a[0], b[0]), y1 = Math.max(a[1], b[1]);
        return new PDRectangle((float) x0, (float) y0, (float) (x1 - x0), (float) (y1 - y0));
    }

    /**
     * The appearance's matrix: it turns the upright drawing back against the page's rotation,
     * so that it reads upright once the viewer turns the page.
     */
    AffineTransform appearanceMatrix() {
        return AffineTransform.getQuadrantRotateInstance(rotation / 90);
    }

    private double[] toUser(double x, double y) {
        double w = crop.getWidth(), h = crop.getHeight();
        double u, v; // from the crop box's lower left corner, unrotated
        switch (rotation) {
        case 90:
            u = w - y;
            v = x;
            break;
        case 180:
            u = w - x;
            v = h - y;
            break;
        case 270:
            u = y;
            v = h - x;
            break;
        default:
            u = x;
            v = y;
        }
        return new double[] {crop.getLowerLeftX() + u, crop.getLowerLeftY() + v};
    }
}
