// Writes an LZH archive with level-3 headers through the jLHA library
// (libjlha-java): java -cp /usr/share/java/jlha.jar Level3Lzh.java OUT FILE...
// Each FILE is stored under its path with backslashes, dated as on disk; a
// directory as a directory entry (method -lhd-, no data).
import java.io.File;
import java.io.FileOutputStream;
import java.nio.file.Files;
import java.util.Date;
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

public class Level3Lzh {
    public static void main(String[] args) throws Exception {
        try (LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]))) {
            for (int i = 1; i < args.length; ++i) {
                File f = new File(args[i]);
                String path = args[i].replace('/', '\\') + (f.isDirectory() ? "\\" : "");
                LhaHeader h = new LhaHeader(path, new Date(f.lastModified()));
                h.setHeaderLevel(3);
                h.setCompressMethod(f.isDirectory() ? "-lhd-" : "-lh5-");
                out.putNextEntry(h);
                if (!f.isDirectory()) out.write(Files.readAllBytes(f.toPath()));
                out.closeEntry();
            }
        }
    }
}
