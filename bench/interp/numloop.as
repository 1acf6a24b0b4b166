function run():Number {
    var x:Number = 0;
    for (var i:int = 1; i <= 5000000; i++)
        x += 1.0 / (i * 1.5) - x * 0.000001;
    return Math.round(x * 1000);
}
print(run());
