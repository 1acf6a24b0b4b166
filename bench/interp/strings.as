function run():String {
    var parts:Array = [];
    var s:String = "";
    for (var i:int = 0; i < 200000; i++) {
        s += String(i % 10);
        if (s.length >= 100) { parts.push(s); s = ""; }
    }
    return parts.length + " " + parts.join("").length;
}
print(run());
