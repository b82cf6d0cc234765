package backendkit;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Deque;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;

/**
 * Finds a page the way poppler, which draws the preview, finds it: down from the catalog's
 * /Pages through each node's /Kids, in order, never through /Count or /Parent. Where poppler
 * skips a kid (one that is not a dictionary, or a node above it again) the walk skips it too;
 * where poppler gives up on the page, the walk refuses, and so it does where other readers could
 * take another page for the same number (a /Parent that names another node, a node met twice).
 */
public final class PageTree {
    /** A tree deeper than this is damaged or built to hurt. */
    static final int MAX_DEPTH = 256;
    private static final String DAMAGED = "El árbol de páginas del documento está dañado: ";

    private PageTree() {
    }

    /** A page as the walk found it, with the nodes it was reached through. */
    public static final class Page extends PDPage {
        private final List<COSDictionary> path;

        private Page(List<COSDictionary> path) {
            super(path.get(path.size() - 1));
            this.path = Collections.unmodifiableList(path);
        }

        /** From the root of the tree down to the page itself. */
        public List<COSDictionary> path() {
            return path;
        }
    }

    /** The way down to a page that the walk found. */
    static List<COSDictionary> path(PDPage page) {
        if (!(page instanceof Page))
            throw new IllegalArgumentException("not a page found through the page tree");
        return ((Page) page).path;
    }

    /** One node on the way down and the next of its kids to look at. */
    private static final class Frame {
        final COSDictionary node;
        final COSArray kids;
        int next;

        Frame(COSDictionary node, COSArray kids) {
            this.node = node;
            this.kids = kids;
        }
    }

    /** The page of that number, 1-based. */
    public static Page find(PDDocument doc, int number) throws SignException {
        return walk(doc, number, null);
    }

    /** Every page, in the order poppler numbers them. */
    public static List<COSDictionary> all(PDDocument doc) throws SignException {
        List<COSDictionary> pages = new ArrayList<>();
        walk(doc, 0, pages);
        return pages;
    }

    /** Down the tree to page number (1-based), or, with every given, through the whole tree. */
    private static Page walk(PDDocument doc, int number, List<COSDictionary> every) throws SignException {
        COSBase root = doc.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.PAGES);
        if (!(root instanceof COSDictionary))
            throw new SignException("El documento no tiene un árbol de páginas; no se puede firmar.");
        Deque<Frame> down = new ArrayDeque<>();
        Set<COSDictionary> above = Collections.newSetFromMap(new IdentityHashMap<>());
        Set<COSDictionary> met = Collections.newSetFromMap(new IdentityHashMap<>());
        down.push(new Frame((COSDictionary) root, kids((COSDictionary) root)));
        above.add((COSDictionary) root);
        met.add((COSDictionary) root);
        int pages = 0;
        while (!down.isEmpty()) {
            Frame frame = down.peek();
            if (frame.next >= frame.kids.size()) {
                above.remove(down.pop().node);
                continue;
            }
            COSBase ref = frame.kids.get(frame.next++);
            if (!(ref instanceof COSObject))
                throw new SignException(DAMAGED + "una lista /Kids tiene un elemento que no es una referencia a un objeto.");
            COSBase kid = ((COSObject) ref).getObject();
            // A missing object, a number, a node above this one: poppler passes over them.
            if (!(kid instanceof COSDictionary) || above.contains(kid))
                continue;
            COSDictionary node = (COSDictionary) kid;
            if (!met.add(node))
                throw new SignException(DAMAGED + "un mismo nodo o página aparece más de una vez.");
            if (COSName.PAGE.equals(node.getCOSName(COSName.TYPE)) || !node.containsKey(COSName.KIDS)) {
                if (++pages == number)
                    return page(down, node, number);
                if (every != null)
                    every.add(node);
                continue;
            }
            if (down.size() >= MAX_DEPTH)
                throw new SignException("El árbol de páginas del documento tiene más de " + MAX_DEPTH
                        + " niveles; no se puede firmar.");
            down.push(new Frame(node, kids(node)));
            above.add(node);
        }
        if (every != null)
            return null;
        throw new SignException("La página " + number + " está fuera del documento, que tiene " + pages
                + (pages == 1 ? " página." : " páginas."));
    }

    private static COSArray kids(COSDictionary node) throws SignException {
        COSBase kids = node.getDictionaryObject(COSName.KIDS);
        if (!(kids instanceof COSArray))
            throw new SignException(DAMAGED + "un nodo tiene una entrada /Kids que no es una lista.");
        return (COSArray) kids;
    }

    /**
     * The page with the path to it, once each node on it names the one above as its /Parent:
     * readers that inherit boxes up the /Parent chain, and the incremental save, follow it.
     */
    private static Page page(Deque<Frame> down, COSDictionary page, int number) throws SignException {
        List<COSDictionary> path = new ArrayList<>();
        down.descendingIterator().forEachRemaining(frame -> path.add(frame.node));
        path.add(page);
        for (int i = 1; i < path.size(); i++)
            if (path.get(i).getDictionaryObject(COSName.PARENT) != path.get(i - 1))
                throw new SignException(DAMAGED + "la página " + number
                        + " o un nodo sobre ella no nombra como /Parent al nodo que la contiene.");
        return new Page(path);
    }

    /**
     * Refuses a page whose annotation list holds something other than annotations (itself,
     * say): a signature's widget is added to that list.
     */
    public static void checkAnnotations(PDPage page, int number) throws SignException {
        COSBase annots = page.getCOSObject().getDictionaryObject(COSName.ANNOTS);
        if (annots == null)
            return;
        boolean good = annots instanceof COSArray;
        for (int i = 0; good && i < ((COSArray) annots).size(); i++) {
            COSBase item = ((COSArray) annots).getObject(i);
            good = item == null || item instanceof COSDictionary;
        }
        if (!good)
            throw new SignException("La lista de anotaciones (/Annots) de la página " + number
                    + " está dañada; no se le puede agregar la firma.");
    }
}
