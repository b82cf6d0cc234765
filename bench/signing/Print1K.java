// A back end that prints 1 KB and exits: the least a run can do.
public class Print1K {
    public static void main(String[] args) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < 1023; i++)
            b.append('x');
        System.out.println(b);
    }
}
