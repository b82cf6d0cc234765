package quillex;

import backendkit.OutputFile;
import backendkit.PageGeometry;
import backendkit.RunDeadline;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.io.File;
import java.io.IOException;
import java.util.Calendar;
import java.util.List;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;

/** Adds one signature to a PDF as an incremental update written to a new file. */
final class PdfSigner implements AutoCloseable {
    /** What a successful signing did. */
    static final class Result {
        String fieldName;
    }

    private final Options opt;
    private PDDocument doc;
    private PDPage page;
    private PageGeometry geometry;
    private PDImageXObject image;

    PdfSigner(Options opt) {
        this.opt = opt;
    }

    /** Closes the source document; by then the output is written or was never started. */
    @Override
    public void close() {
        try {
            if (doc != null)
                doc.close();
        } catch (IOException e) {
            // only the source was open for reading: nothing is lost
        }
    }

    /**
     * Checks what can be checked before the key is touched, so that a document that cannot be
     * signed never costs a token login: the files, the document, its page and the picture.
     */
    void prepare() throws SignException {
        OutputFile.checkPaths(opt.input, opt.output);
        doc = SourcePdf.load(new File(opt.input));
        page = SourcePdf.page(doc, opt.signPage);
        checkPermissions();
        if (opt.visible) {
            geometry = new PageGeometry(page);
            geometry.checkPlaceable(opt.signPage, "la firma");
            image = loadImage();
        }
    }

    /** Signs the prepared document and writes it to the output path, unless the time is up first. */
    Result sign(KeyMaterial keys, RunDeadline deadline) throws SignException {
        try (SignatureOptions options = new SignatureOptions()) {
            PDSignature signature = new PDSignature();
            signature.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            signature.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
            signature.setName(keys.signerName());
            if (opt.reason != null)
                signature.setReason(opt.reason);
            if (opt.location != null)
                signature.setLocation(opt.location);
            signature.setSignDate(Calendar.getInstance());
            if (opt.certLevel > 0)
                certify(signature, opt.certLevel);

            Result result = new Result();
            PDSignatureField field = addField(signature, result);
            CmsSigner cms = new CmsSigner(keys);
            options.setPreferredSignatureSize(cms.estimatedSize());
            // PDFBox prepares the field as an invisible one; a visible signature then gets its
            // rectangle and appearance.
            addSignature(signature, cms, options);
            if (opt.visible) {
                PDAnnotationWidget widget = field.getWidgets().get(0);
                widget.setRectangle(geometry.toUserSpace(opt.rect));
                widget.setAppearance(appearance());
            }
            SourcePdf.markPathToPage(page);
            // The key signs while the file is written: from here on the run is let finish.
            deadline.startWriting();
            write(cms);
            return result;
        } catch (IOException e) {
            throw new SignException("No se pudo firmar el documento: ", e.getMessage(), e);
        }
    }

    /**
     * PDFBox looks the page up again by its number, through its own reading of the page tree,
     * which a /Count that lies or a broken branch throws off: it is shown a tree of the page
     * found alone while it prepares the signature, and the document's own tree is put back.
     */
    private void addSignature(PDSignature signature, CmsSigner cms, SignatureOptions options) throws IOException {
        COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
        COSBase tree = catalog.getItem(COSName.PAGES);
        COSDictionary alone = new COSDictionary();
        alone.setItem(COSName.TYPE, COSName.PAGES);
        COSArray kids = new COSArray();
        kids.add(page);
        alone.setItem(COSName.KIDS, kids);
        alone.setInt(COSName.COUNT, 1);
        catalog.setItem(COSName.PAGES, alone);
        options.setPage(0);
        try {
            doc.addSignature(signature, cms, options);
        } finally {
            catalog.setItem(COSName.PAGES, tree);
        }
    }

    /** A document certified with "no changes allowed" takes no further signature. */
    private void checkPermissions() throws SignException {
        SourcePdf.checkTakesSignature(doc);
        if (opt.certLevel > 0 && !SourcePdf.signatures(doc).isEmpty())
            throw new SignException("El documento ya está firmado; solo la primera firma puede certificarlo.");
    }

    /** Makes the signature the document's certification, with the given DocMDP permission. */
    private void certify(PDSignature signature, int level) {
        COSDictionary params = new COSDictionary();
        params.setItem(COSName.TYPE, COSName.getPDFName("TransformParams"));
        params.setInt(COSName.P, level);
        params.setName(COSName.V, "1.2");
        COSDictionary reference = new COSDictionary();
        reference.setItem(COSName.TYPE, COSName.getPDFName("SigRef"));
        reference.setItem(COSName.getPDFName("TransformMethod"), COSName.DOCMDP);
        reference.setItem(COSName.getPDFName("TransformParams"), params);
        COSArray references = new COSArray();
        references.add(reference);
        signature.getCOSObject().setItem(COSName.getPDFName("Reference"), references);

        COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
        COSBase old = catalog.getDictionaryObject(COSName.PERMS);
        COSDictionary perms = old instanceof COSDictionary ? (COSDictionary) old : new COSDictionary();
        perms.setItem(COSName.DOCMDP, signature);
        perms.setNeedToBeUpdated(true);
        catalog.setItem(COSName.PERMS, perms);
        catalog.setNeedToBeUpdated(true);
    }

    /**
     * A new signature field on the page, holding the signature. A name that the form already
     * uses gets a number added, so that signing a signed document with the same profile works.
     */
    private PDSignatureField addField(PDSignature signature, Result result)
            throws IOException, SignException {
        PDDocumentCatalog catalog = doc.getDocumentCatalog();
        PDAcroForm form = catalog.getAcroForm();
        if (form == null) {
            form = new PDAcroForm(doc);
            catalog.setAcroForm(form);
        }
        String base = opt.sigField != null ? opt.sigField : "Firma";
        if (base.indexOf('.') >= 0)
            throw new SignException("El nombre del campo de firma no puede contener puntos: " + base);
        String name = opt.sigField != null ? base : base + "1";
        for (int n = 2; form.getField(name) != null; n++)
            name = opt.sigField != null ? base + "_" + n : base + n;
        result.fieldName = name;

        PDSignatureField field = new PDSignatureField(form);
        field.setPartialName(name);
        // Set directly: PDSignatureField.setValue would try to build an appearance.
        field.getCOSObject().setItem(COSName.V, signature);
        PDAnnotationWidget widget = field.getWidgets().get(0);
        widget.setPage(page);
        widget.setPrinted(true);

        COSDictionary formDict = form.getCOSObject();
        COSBase fields = formDict.getDictionaryObject(COSName.FIELDS);
        if (!(fields instanceof COSArray)) {
            fields = new COSArray();
            formDict.setItem(COSName.FIELDS, fields);
        }
        ((COSArray) fields).add(field.getCOSObject());
        ((COSArray) fields).setNeedToBeUpdated(true);

        List<PDAnnotation> annotations = page.getAnnotations();
        annotations.add(widget);
        page.setAnnotations(annotations);
        return field;
    }

    private PDImageXObject loadImage() throws SignException {
        File file = SourcePdf.signatureImage(opt.signImage, opt.rect);
        try {
            // By content, not by name: the picker keeps whatever extension the picture had.
            return PDImageXObject.createFromFileByContent(file, doc);
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo leer la imagen de la firma: " + opt.signImage, e);
        }
    }

    /** The image, upright as shown and centred in the rectangle with its proportions kept. */
    private PDAppearanceDictionary appearance() throws IOException {
        float w = (float) opt.rect.width(), h = (float) opt.rect.height();
        PDAppearanceStream stream = new PDAppearanceStream(doc);
        stream.setResources(new PDResources());
        stream.setBBox(new PDRectangle(w, h));
        stream.setMatrix(geometry.appearanceMatrix());
        float scale = Math.min(w / image.getWidth(), h / image.getHeight());
        float iw = image.getWidth() * scale, ih = image.getHeight() * scale;
        try (PDPageContentStream content = new PDPageContentStream(doc, stream)) {
            content.drawImage(image, (w - iw) / 2, (h - ih) / 2, iw, ih);
        }
        PDAppearanceDictionary appearance = new PDAppearanceDictionary();
        appearance.setNormalAppearance(stream);
        return appearance;
    }

    /** The output path gets the whole signed file or nothing. */
    private void write(CmsSigner cms) throws SignException {
        try {
            OutputFile.write(opt.output, doc::saveIncremental);
        } catch (IOException | RuntimeException e) {
            if (cms.failure != null)
                throw new SignException(
                        "No se pudo firmar con la clave del firmante: ", cms.failure.getMessage(), cms.failure);
            throw new SignException("No se pudo escribir el archivo firmado: " + opt.output, e);
        }
    }
}
