package backendkit;

/** A rectangle as the user drew it on the page shown, in points, origin bottom left. */
public final class ShownRect {
    public final double llx, lly, urx, ury;

    /** The corners may come in any order: the rectangle may have been drawn in any direction. */
    public ShownRect(double llx, double lly, double urx, double ury) {
        this.llx = Math.min(llx, urx);
        this.lly = Math.min(lly, ury);
        this.urx = Math.max(llx, urx);
        this.ury = Math.max(lly, ury);
    }

    public double width() { return urx - llx; }
    public double height() { return ury - lly; }

    public boolean intersects(ShownRect o) {
        return llx < o.urx && o.llx < urx && lly < o.ury && o.lly < ury;
    }
}
